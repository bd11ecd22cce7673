// Reverse complement of the first sequence, chunk by chunk.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sequence/codes.h"
#include "sequence/seqdata.h"

namespace {

std::string ReverseOf(const std::string& fasta) {
  vrim::SeqData rec;
  vrim::CreateDataFromBuffer("in.fa", fasta.data(), fasta.size(), rec);
  std::vector<uint8_t> rev(3, 99);  // replaced whole
  EXPECT_EQ(vrim::CreateDataReverseComplement(rec.data.data(), rec.size, rec.nbchunks,
                                              rec.chunksize.data(), rec.chunkstart.data(), rev),
            0);
  std::string s;
  for (uint8_t c : rev) s.push_back(vrim::code_letters[c]);
  return s;
}

TEST(ReaderRevcompTest, ChunksKeepTheirRanges) {
  EXPECT_EQ(ReverseOf(">a\nACGTN\n>b\nggu\n"), "NACGTacc");
}

TEST(ReaderRevcompTest, Letters) {
  EXPECT_EQ(ReverseOf(">p\nGAATTC\n"), "GAATTC");  // palindromic site
  // K <-> M, W and S are their own complements, R <-> Y, V <-> B, H <-> D; case survives.
  EXPECT_EQ(ReverseOf(">x\nKMWSRYVBHDNU\n"),
            "AN"
            "HDVB"
            "RY"
            "SW"
            "KM");
  EXPECT_EQ(ReverseOf(">x\nkmwsryvbhdnu\n"),
            "an"
            "hdvb"
            "ry"
            "sw"
            "km");
}

TEST(ReaderRevcompTest, ChunkPositionsMap) {
  // Position k of the reverse chunk is the complement of forward position L - 1 - k.
  const std::string fwd = "ACCGTTTAGGCA";
  const std::string rev = ReverseOf(">a\nTT\n>b\n" + fwd + "\n");
  ASSERT_EQ(rev.size(), 2 + fwd.size());
  EXPECT_EQ(rev.substr(0, 2), "AA");
  const std::string comp = "TGGCAAATCCGT";  // complement of fwd, letter by letter
  for (size_t k = 0; k < fwd.size(); ++k) EXPECT_EQ(rev[2 + k], comp[fwd.size() - 1 - k]);
}

}  // namespace
