// The input path around the FASTA passes: gzip, FASTQ, refusals and the read bound.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <string>
#include <vector>

#include "sequence/input_kind.h"
#include "sequence/input_read.h"
#include "sequence/seqdata.h"

namespace {

using vrim::SeqData;

// Checks what happens to input bytes around FASTA parsing: gzip members are unpacked, FASTQ
// records become chunks, and binary data is refused. Many tests hand bytes to ParseInputBuffer
// through Parse and look at the return code, the message and the record kept together here. Others
// call a single stage directly: FastqAsFasta, the sample census behind the Looks functions, or
// ReadInputBytes on a real file. Return code 0 is success, and 1 comes with a whole message that
// ends in a line feed.
struct Parsed {
  int rc = 0;
  std::string error;
  SeqData rec;
};

Parsed Parse(const std::string& bytes) {
  Parsed p;
  // The first argument is the name quoted in messages, hence "in" in the errors expected from this
  // helper.
  p.rc = vrim::ParseInputBuffer("in", bytes.data(), bytes.size(), p.rec, p.error, nullptr);
  return p;
}

std::string Gzip(const std::string& text) {
  z_stream z{};
  // Window bits of 15 + 16 ask zlib for a gzip header and trailer; 15 alone would give the zlib
  // wrapper.
  deflateInit2(&z, 9, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
  // Room for the worst case lets one deflate call with Z_FINISH reach the end of the stream, so no
  // output loop is needed.
  std::string out(deflateBound(&z, text.size()) + 32, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  z.avail_in = static_cast<uInt>(text.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  // Cuts the string to the bytes written. Leftover zeros would count as bytes after the member and
  // upset the offsets that BadGzipNamesTheCause takes from the end.
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// Byte 7, where the gzip test splits this text into two members, lies after the first "AC" of the
// sequence.
const std::string kFasta = ">a x\nACGTACGTAA\n>b\nGGCC\n";

TEST(InputTest, GzipMembersReadAsThePlainText) {
  const Parsed plain = Parse(kFasta);
  ASSERT_EQ(plain.rc, 0);
  // One member; two members split inside a line (as bgzip splits blocks); zero padding.
  for (const std::string& gz : {Gzip(kFasta), Gzip(kFasta.substr(0, 7)) + Gzip(kFasta.substr(7)),
                                Gzip(kFasta) + std::string(16, '\0')}) {
    const Parsed z = Parse(gz);
    ASSERT_EQ(z.rc, 0) << z.error;
    EXPECT_EQ(z.rec.data, plain.rec.data);
    EXPECT_EQ(z.rec.chunkname, plain.rec.chunkname);
    EXPECT_EQ(z.rec.chunksize, plain.rec.chunksize);
  }
}

TEST(InputTest, BadGzipNamesTheCause) {
  const std::string gz = Gzip(kFasta);
  std::string bad_crc = gz;
  // A gzip member ends with a 4-byte CRC and a 4-byte length, so the eighth byte from the end
  // belongs to the CRC: the data still inflates and only the check fails. The first case, 3 bytes
  // short, ends inside the length field.
  bad_crc[gz.size() - 8] ^= 1;
  const std::vector<std::pair<std::string, std::string>> cases = {
      {gz.substr(0, gz.size() - 3),
       "* Error : file \"in\" : truncated gzip data (the input ends inside a compressed member)\n"},
      {bad_crc, "* Error : file \"in\" : corrupt gzip data (incorrect data check)\n"},
      {gz + "xyz",
       "* Error : file \"in\" : corrupt gzip data (unexpected bytes after a compressed member)\n"},
  };
  for (const auto& [bytes, error] : cases) {
    const Parsed p = Parse(bytes);
    EXPECT_EQ(p.rc, 1);
    EXPECT_EQ(p.error, error);
  }
}

TEST(InputTest, FastqReadsAreChunks) {
  // The quality "@III" starts like a header and "++" like a separator, so quality has to be ended
  // by its length, 4 values for 4 letters, and not by how a line begins. Record r2 spreads both
  // parts over two lines.
  const Parsed p = Parse("@r1 first\nACGT\n+\n@III\n@r2\nGG\nCC\n+r2\n++\n##\n\n");
  ASSERT_EQ(p.rc, 0) << p.error;
  EXPECT_EQ(p.rec.chunkname, (std::vector<std::string>{"r1_first", "r2"}));
  EXPECT_EQ(p.rec.chunkword, (std::vector<std::string>{"r1", "r2"}));
  EXPECT_EQ(p.rec.chunksize, (std::vector<int32_t>{4, 4}));
  EXPECT_EQ(p.rec.size, 8);
}

TEST(InputTest, MalformedFastqNamesTheRecord) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"@r1\nACGT\n+\nIIII\n@r2\nACGT\n+\nIII\n",
       "* Error : file \"in\" : FASTQ record 2 has 4 sequence letters but 3 quality values\n"},
      {"@r1\nACGT\n+\nIIIII\n",
       "* Error : file \"in\" : FASTQ record 1 has 4 sequence letters but 5 quality values\n"},
      // One quality value short: the next header is not counted as quality.
      {"@r1\nACGTACGTAC\n+\nIIIIIIIII\n@r2\nACGT\n+\nIIII\n",
       "* Error : file \"in\" : FASTQ record 1 has 10 sequence letters but 9 quality values\n"},
      // A first record without its '+' line is FASTQ all the same, not FASTA text.
      {"@r1\nACGT\n@r2\nACGT\n+\nIIII\n",
       "* Error : file \"in\" : FASTQ record 1 has no '+' line after its sequence\n"},
      {"@r1\nACGT\n+\nIIII\n@r2\nACGT\n",
       "* Error : file \"in\" : FASTQ record 2 has no '+' line after its sequence\n"},
      {"@r1\nACGT\n+\nIIII\nACGT\n",
       "* Error : file \"in\" : FASTQ record 2 does not start with '@'\n"},
      // Lines end at line feeds: carriage returns before the '@' are part of the line.
      {"@r1\nACGT\n+\nIIII\n\r\n\r\r@r2\nAC\n+\nII\n",
       "* Error : file \"in\" : FASTQ record 2 does not start with '@'\n"},
  };
  for (const auto& [text, error] : cases) {
    SCOPED_TRACE(text);
    const Parsed p = Parse(text);
    EXPECT_EQ(p.rc, 1);
    EXPECT_EQ(p.error, error);
  }
}

// A path far longer than a line of text still gets its whole message, line end included.
TEST(InputTest, MalformedFastqMessageKeepsALongName) {
  const std::string name = std::string(1000, 'd') + "/reads.fq";
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"@r1\nACGT\n+\nIII\n", "FASTQ record 1 has 4 sequence letters but 3 quality values\n"},
      {"@r1\nACGT\n", "FASTQ record 1 has no '+' line after its sequence\n"},
      {"ACGT\n", "FASTQ record 1 does not start with '@'\n"},
  };
  for (const auto& [text, tail] : cases) {
    // FastqAsFasta takes a writable pointer, so each case passes its own copy instead of the const
    // table entry.
    std::string bytes = text;
    std::string error;
    ASSERT_EQ(
        vrim::FastqAsFasta(name, reinterpret_cast<uint8_t*>(bytes.data()), bytes.size(), error), 1);
    EXPECT_EQ(error, "* Error : file \"" + name + "\" : " + tail);
  }
}

TEST(InputTest, KindOfText) {
  auto census = [](const std::string& s) {
    return vrim::CountSample(reinterpret_cast<const uint8_t*>(s.data()), s.size());
  };
  const std::string dna = ">x y z\n" + std::string(300, 'A') + "\n";
  EXPECT_FALSE(vrim::LooksBinary(census(dna)));
  EXPECT_FALSE(vrim::LooksProtein(census(dna)));
  // A stray NUL in sequence text is warned about, not refused; many NULs are binary.
  EXPECT_FALSE(vrim::LooksBinary(census(">x\n" + std::string(100, 'C') + '\0' + "\n")));
  EXPECT_TRUE(vrim::LooksBinary(census(std::string(100, '\0'))));
  EXPECT_TRUE(vrim::LooksBinary(census(std::string(100, '\x9c'))));
  // A tiny file decides nothing.
  EXPECT_FALSE(vrim::LooksBinary(census("12 \n")));
  EXPECT_TRUE(
      vrim::LooksProtein(census(">p\nMALWMRLLPLLALLALWGPDPAAAFVNQHLCGSHLVEALYLVCGERGFF\n")));
  EXPECT_FALSE(vrim::LooksProtein(census(">n\nACGTNNNNRYKMACGTUUU\n")));
  // IUPAC codes in number are still DNA: no letter of theirs is protein-only.
  EXPECT_FALSE(vrim::LooksProtein(census(">n\nRYKMSWBDHVNACGTRYKMSWBDHVRYKMSWRYKMSW\n")));
  EXPECT_TRUE(vrim::LooksFastq(reinterpret_cast<const uint8_t*>("@r\nAC\n+\nII\n"), 11));
  EXPECT_FALSE(vrim::LooksFastq(reinterpret_cast<const uint8_t*>("@r\nAC\n>s\nII\n"), 12));
}

TEST(InputTest, BinaryInputRefused) {
  std::string bam = "BAM\x01";
  bam.append(200, '\0');
  // The packed copy must fail with the same message, so the content is judged after unpacking.
  for (const std::string& bytes : {bam, Gzip(bam)}) {
    const Parsed p = Parse(bytes);
    EXPECT_EQ(p.rc, 1);
    EXPECT_EQ(p.error,
              "* Error : file \"in\" does not look like a FASTA or FASTQ file (its first "
              "kilobytes are not sequence text)\n");
  }
}

TEST(InputTest, ReadStopsBeyondTheBound) {
  const std::string path = testing::TempDir() + "vrim_input_bound.fa";
  const std::string text = ">a\n" + std::string(5000, 'A') + "\n";
  // The text is 3 + 5000 + 1 = 5004 bytes, over 4096, while its gzip form is far smaller on disk.
  // Both must be refused, so the bound counts unpacked bytes.
  for (const std::string& bytes : {text, Gzip(text)}) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    vrim::ByteBuffer buf;
    std::string error;
    EXPECT_EQ(vrim::ReadInputBytes(path, 4096, buf, error), 1);
    EXPECT_EQ(error, "* Error : file \"" + path +
                         "\" : more than 4096 bytes, beyond what one run can hold\n");
    vrim::ByteBuffer whole;
    // A bound equal to the size is enough: only input beyond it is refused.
    EXPECT_EQ(vrim::ReadInputBytes(path, text.size(), whole, error), 0);
    EXPECT_EQ(std::string(whole.p, whole.n), text);
  }
  std::remove(path.c_str());
  EXPECT_GT(vrim::InputByteLimit(), size_t{1} << 20);
}

// Letters, not bytes, bound an endless or highly compressed input: the read stops once more
// letters than allowed are in, whatever the headers and quality lines add to the bytes.
TEST(InputTest, ReadStopsBeyondTheLetters) {
  const std::string path = testing::TempDir() + "vrim_input_letters.fa";
  std::string many;  // 4000 letters in 5003 bytes
  for (int i = 0; i < 1000; ++i) many += "ACGT\n";
  const std::string fasta = ">r\n" + many;
  const std::string headers = ">" + std::string(3000, 'x') + "\n" + std::string(900, 'A') + "\n";
  const std::string seq(1500, 'C');
  const std::string fastq_i = "@r\n" + seq + "\n+\n" + std::string(1500, 'I') + "\n";
  const std::string fastq_a = "@r\n" + seq + "\n+\n" + std::string(1500, 'A') + "\n";
  struct Case {
    std::string text;
    int rc;
  };
  // fastq_i: 1500 letters, estimated as 750 (quality 'I' is no letter code); fastq_a: the
  // quality letters count as well, 1500 estimated.
  const Case cases[] = {{fasta, 1}, {headers, 0}, {fastq_i, 0}, {fastq_a, 1}};
  for (const Case& c : cases) {
    for (const std::string& bytes : {c.text, Gzip(c.text)}) {
      std::FILE* f = std::fopen(path.c_str(), "wb");
      std::fwrite(bytes.data(), 1, bytes.size(), f);
      std::fclose(f);
      vrim::ByteBuffer buf;
      std::string error;
      EXPECT_EQ(vrim::ReadInputBytes(path, 1 << 20, buf, error, 1000), c.rc) << c.text.substr(0, 8);
      if (c.rc == 1)
        EXPECT_EQ(error, "* Error : file \"" + path +
                             "\" holds more than 1000 letters, beyond what a sequence can hold\n");
      else
        EXPECT_EQ(std::string(buf.p, buf.n), c.text);
    }
  }
  std::remove(path.c_str());
}

}  // namespace
