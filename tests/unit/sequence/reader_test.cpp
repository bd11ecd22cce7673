// Multi-FASTA reader: chunk table, names, composition counts, messages and exit statuses.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "child_run.h"
#include "sequence/codes.h"
#include "sequence/seqdata.h"

namespace {

using vrim::SeqData;
using vrim_test::RunInChild;

// Pins what the multi-FASTA reader makes of a text: the chunk table, both kinds of names, the
// letter codes, the composition counts and the messages. Read parses from memory and is called
// directly where the input should succeed; fatal input goes through RunInChild, because the reader
// then writes its error and ends the process with status 1. CreateData does the same from a path,
// while ParseFastaBuffer hands the error back to its caller. Chunks lie one after another in a
// single code array, described by chunkstart and chunksize.
SeqData Read(const std::string& text, const std::string& name = "in.fa") {
  SeqData rec;
  vrim::CreateDataFromBuffer(name, text.data(), text.size(), rec);
  return rec;
}

// Case survives this way back, as lower-case letters have codes of their own.
std::string Letters(const std::vector<uint8_t>& codes) {
  std::string s;
  for (uint8_t c : codes) s.push_back(vrim::code_letters[c]);
  return s;
}

// Index into the 64 trinucleotide counts, first letter most significant, with A 0, C 1, G 2 and T
// 3: GTT is 16 * 2 + 4 * 3 + 3 = 47. The argument must be upper-case A, C, G or T, since find
// gives npos for other characters.
int Tri(const char* t) {
  auto v = [](char c) { return std::string("ACGT").find(c); };
  return static_cast<int>(16 * v(t[0]) + 4 * v(t[1]) + v(t[2]));
}

// One input text with the table it must give. Chunk starts are not listed, as the test derives
// them from the sizes.
struct ChunkCase {
  const char* label;
  std::string text;
  std::vector<std::string> names;
  std::vector<int32_t> sizes;
  std::string letters;
};

TEST(ReaderTest, ChunkTables) {
  // Longer than the 1024 characters that are kept of a name. The rest of the header line must not
  // be taken for sequence.
  const std::string long_name(2000, 'n');
  // A header without letters leaves no chunk: the next header takes its place, or it is dropped at
  // the end of the text. Letters before the first header give way to the first chunk that has
  // letters, so "ACGT", ">x", "GG" keeps only GG; if none follow, they stay as a chunk named after
  // the file.
  const std::vector<ChunkCase> cases = {
      {"no header", "ACGT\nGG\n", {"in.fa"}, {6}, "ACGTGG"},
      {"empty chunk replaced", ">a\n>b\nACGT\n", {"b"}, {4}, "ACGT"},
      {"blanks in name", "> chr1 test\nAC\n", {"_chr1_test"}, {2}, "AC"},
      {"tab in name", ">x\ty z\nAC\n", {"x_y_z"}, {2}, "AC"},
      {"letters before header", "ACGT\n>x\nGG\n", {"x"}, {2}, "GG"},
      {"only letters before header", "ACGT\n>x\n", {"in.fa"}, {4}, "ACGT"},
      {"two chunks, empty one dropped", ">a\nAC\n>e\n>b\nG\n>z\n", {"a", "b"}, {2, 1}, "ACG"},
      {"three header chars", ">a\nA\n#b\nC\n:c\nG", {"a", "b", "c"}, {1, 1, 1}, "ACG"},
      {"windows line ends", ">x y\r\nAC\r\nGT\r\n", {"x_y"}, {4}, "ACGT"},
      {"blanks and tabs skipped", ">s\nA C\tG T \n", {"s"}, {4}, "ACGT"},
      {"no final line end", ">s\nACG", {"s"}, {3}, "ACG"},
      {"empty name", ">\nAC\n", {""}, {2}, "AC"},
      {"header chars inside a name", ">a>b#c:d\nAC\n", {"a>b#c:d"}, {2}, "AC"},
      {"lower case kept", ">s\nacgtRYNUKWSMVHDBu\n", {"s"}, {17}, "acgtRYNUKWSMVHDBu"},
      {"long name cut",
       ">" + long_name + "\nACGT\n>b\nC\n",
       {long_name.substr(0, 1024), "b"},
       {4, 1},
       "ACGTC"},
  };
  for (const ChunkCase& c : cases) {
    SCOPED_TRACE(c.label);
    const SeqData rec = Read(c.text);
    EXPECT_EQ(rec.filename, "in.fa");
    EXPECT_EQ(rec.nbchunks, static_cast<int32_t>(c.names.size()));
    EXPECT_EQ(rec.chunkname, c.names);
    EXPECT_EQ(rec.chunksize, c.sizes);
    std::vector<int32_t> starts;
    int32_t s = 0;
    // Chunks are packed without gaps, so each start is the sum of the sizes before it: sizes 2 and
    // 1 give starts 0 and 2 and a total of 3.
    for (int32_t n : c.sizes) {
      starts.push_back(s);
      s += n;
    }
    EXPECT_EQ(rec.chunkstart, starts);
    EXPECT_EQ(rec.size, s);
    EXPECT_EQ(Letters(rec.data), c.letters);
  }
}

// The first word of a header: leading blanks skipped, up to the next blank or tab; the
// nameless file is its own word. ChunkName picks the style.
TEST(ReaderTest, FirstWordNames) {
  struct WordCase {
    const char* text;
    std::vector<std::string> words;
  };
  // A leading blank becomes '_' in the full name but is skipped in the word. When an empty chunk
  // is replaced, as with ">a b" before ">c d", its word goes with it.
  const std::vector<WordCase> cases = {
      {">chr1 test\nAC\n", {"chr1"}},
      {"> cat dog\nAC\n", {"cat"}},
      {">\t x\ty\nAC\n", {"x"}},
      {">gi|1|ref|NC_1.1| H. pylori\r\nAC\r\n>b\nG\n", {"gi|1|ref|NC_1.1|", "b"}},
      {">\nAC\n", {""}},
      {">a b\n>c d\nAC\n", {"c"}},
      {"ACGT\n", {"in.fa"}},
  };
  for (const WordCase& c : cases) {
    SCOPED_TRACE(c.text);
    const SeqData rec = Read(c.text);
    EXPECT_EQ(rec.chunkword, c.words);
    for (int32_t k = 0; k < rec.nbchunks; ++k) {
      EXPECT_EQ(vrim::ChunkName(rec, k, vrim::NameStyle::kWord), c.words[k]);
      EXPECT_EQ(vrim::ChunkName(rec, k, vrim::NameStyle::kFull), rec.chunkname[k]);
    }
  }
}

TEST(ReaderTest, CompositionCounts) {
  // AAC: A=2, C=1 -> A and T become A + T, C and G become C + G.
  SeqData rec = Read("AAC\n");
  EXPECT_EQ(std::vector<int32_t>(rec.nuc_count, rec.nuc_count + 4),
            (std::vector<int32_t>{2, 1, 1, 2}));
  // AAC is the only trinucleotide; its reverse complement is GTT.
  EXPECT_EQ(rec.trinuc_count[Tri("AAC")], 1);
  EXPECT_EQ(rec.trinuc_count[Tri("GTT")], 1);

  // N (and the other non-ACGTU letters) are skipped by the trinucleotide window.
  rec = Read(">s\nACNGT\n");
  EXPECT_EQ(rec.trinuc_count[Tri("ACG")], 2);  // ACG and its reverse complement CGT
  EXPECT_EQ(rec.trinuc_count[Tri("CGT")], 2);
  int total = 0;
  for (int k = 0; k < 64; ++k) total += rec.trinuc_count[k];
  EXPECT_EQ(total, 4);

  // U counts as T, lower case counts; R and Y neither count nor break the window.
  rec = Read("auRgY\n");
  EXPECT_EQ(std::vector<int32_t>(rec.nuc_count, rec.nuc_count + 4),
            (std::vector<int32_t>{2, 1, 1, 2}));
  EXPECT_EQ(rec.trinuc_count[Tri("ATG")], 1);
  EXPECT_EQ(rec.trinuc_count[Tri("CAT")], 1);

  // Letters before the first header are overwritten but still counted; the header empties
  // the window, so no trinucleotide spans it.
  rec = Read("ACGT\n>x\nGG\n");
  EXPECT_EQ(std::vector<int32_t>(rec.nuc_count, rec.nuc_count + 4),
            (std::vector<int32_t>{2, 4, 4, 2}));
  EXPECT_EQ(rec.trinuc_count[Tri("ACG")], 2);
  EXPECT_EQ(rec.trinuc_count[Tri("CGT")], 2);
  EXPECT_EQ(rec.trinuc_count[Tri("GTG")], 0);
  EXPECT_EQ(rec.trinuc_count[Tri("TGG")], 0);
}

TEST(ReaderTest, InvalidCharactersWarnOncePerByteValue) {
  const auto r = RunInChild([] {
    const SeqData rec = Read(">s\nAC1G2T1\n\n2*A\n");
    std::printf("%s %d", Letters(rec.data).c_str(), rec.size);
  });
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "ACGTA 5");
  EXPECT_EQ(r.err,
            "* Warning : file \"in.fa\" : invalid character '1' (\"0x31\") on Unix line 2 "
            "(Windows line 1), column 3 (ignored and not reported anymore on this file)\n"
            "* Warning : file \"in.fa\" : invalid character '2' (\"0x32\") on Unix line 2 "
            "(Windows line 1), column 5 (ignored and not reported anymore on this file)\n"
            "* Warning : file \"in.fa\" : invalid character '*' (\"0x2A\") on Unix line 4 "
            "(Windows line 2), column 2 (ignored and not reported anymore on this file)\n");
}

struct FatalCase {
  const char* label;
  std::string text;
  std::string err;
};

TEST(ReaderTest, InputErrorsExitOne) {
  const std::vector<FatalCase> cases = {
      {"header char inside a line", ">s\nAC>G\n",
       "* Error : file \"in.fa\" : invalid header char '>' on Unix line 2 (Windows line 1), "
       "column 3\n"},
      {"blank before header", ">s\nAC\n >t\nGG\n",
       "* Error : file \"in.fa\" : invalid header char '>' on Unix line 3 (Windows line 2), "
       "column 2\n"},
      {"windows line numbers", ">s\r\nAC\r\nG#\r\n",
       "* Error : file \"in.fa\" : invalid header char '#' on Unix line 5 (Windows line 3), "
       "column 2\n"},
      {"empty file", "", "* Error : empty file \"in.fa\"\n"},
      {"headers only", ">a\n>b\n", "* Error : empty file \"in.fa\"\n"},
      {"no letter at all", "12 \n",
       "* Warning : file \"in.fa\" : invalid character '1' (\"0x31\") on "
       "Unix line 1 (Windows line 1), column 1 (ignored and not reported anymore on this file)\n"
       "* Warning : file \"in.fa\" : invalid character '2' (\"0x32\") on Unix line 1 (Windows "
       "line 1), column 2 (ignored and not reported anymore on this file)\n"
       "* Error : empty file \"in.fa\"\n"},
  };
  for (const FatalCase& c : cases) {
    SCOPED_TRACE(c.label);
    // Read does not return on these inputs. Called directly, it would end the whole test program.
    const auto r = RunInChild([&] { Read(c.text); });
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.out, "");
  }
}

TEST(ReaderTest, UnableToOpen) {
  const auto r = RunInChild([] {
    SeqData rec;
    // The expected errno 2 is ENOENT: the directory in this path does not exist.
    vrim::CreateData("/nonexistent/dir/x.fa", rec);
  });
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "* Error : unable to open \"/nonexistent/dir/x.fa\": errno = 2 \n");
}

TEST(ReaderTest, ReadsFixtureFile) {
  SeqData rec;
  // The macro VRIM_TEST_DATA has to be defined when compiling. The fixture holds one record, so
  // the chunk size equals the total size.
  vrim::CreateData(std::string(VRIM_TEST_DATA) + "/lambda_virus.fa", rec);
  EXPECT_EQ(rec.nbchunks, 1);
  EXPECT_EQ(rec.size, 48502);
  EXPECT_EQ(rec.chunksize[0], 48502);
  EXPECT_EQ(rec.data.size(), 48502u);
}

// A pipe (as with process substitution) is read to its end, larger than its buffer too.
TEST(ReaderTest, ReadsPipe) {
  std::string text;
  // 3000 chunks of 1000 letters make 3000000. The letter changes from one chunk to the next, so
  // swapped or lost blocks would show in the comparison.
  for (int i = 0; i < 3000; ++i) {
    text += ">r" + std::to_string(i) + "\n";
    text += std::string(1000, "ACGT"[i % 4]) + "\n";
  }
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  // The writer needs its own thread: a pipe holds far less than this text, so write blocks until
  // CreateData reads from the other end.
  std::thread writer([&] {
    size_t off = 0;
    while (off < text.size()) {
      // A write may take only part of the data, so the offset moves on by what was taken.
      const ssize_t w = write(fds[1], text.data() + off, text.size() - off);
      if (w <= 0) break;
      off += static_cast<size_t>(w);
    }
    // The reader sees the end of its input only once the write end is closed.
    close(fds[1]);
  });
  SeqData from_pipe;
  vrim::CreateData("/dev/fd/" + std::to_string(fds[0]), from_pipe);
  // The read end stays open until the writer is done, since writing to a pipe without a reader
  // raises SIGPIPE.
  writer.join();
  close(fds[0]);
  const SeqData from_buffer = Read(text, from_pipe.filename);
  EXPECT_EQ(from_pipe.nbchunks, 3000);
  EXPECT_EQ(from_pipe.size, 3000000);
  EXPECT_EQ(from_pipe.data, from_buffer.data);
  EXPECT_EQ(from_pipe.chunkname, from_buffer.chunkname);
  EXPECT_EQ(from_pipe.chunkname[2999], "r2999");
}

// 2^31 letters no longer fit the record's signed 32-bit counts: a clear error, exit 1.
// The buffer is one small block of 'A' mapped over and over, so it costs little memory.
TEST(ReaderTest, TooManyLettersStops) {
  const size_t block = size_t{1} << 20;
  // One more than the largest int32_t, 2147483647, and exactly 2048 blocks.
  const size_t total = size_t{1} << 31;
  const int fd = memfd_create("letters", 0);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(ftruncate(fd, static_cast<off_t>(block)), 0);
  std::vector<char> a(block, 'A');
  ASSERT_EQ(write(fd, a.data(), block), static_cast<ssize_t>(block));
  // Reserves the whole address range first, so that MAP_FIXED below replaces only pages of this
  // test. The shared mappings then all show the same 1 MiB of letters.
  char* base =
      static_cast<char*>(mmap(nullptr, total, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
  ASSERT_NE(base, MAP_FAILED);
  for (size_t off = 0; off < total; off += block)
    ASSERT_NE(mmap(base + off, block, PROT_READ, MAP_SHARED | MAP_FIXED, fd, 0), MAP_FAILED);
  const auto r = RunInChild([&] {
    SeqData rec;
    vrim::CreateDataFromBuffer("big.fa", base, total, rec);
  });
  munmap(base, total);
  close(fd);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "* Error : file \"big.fa\" holds more than 2147483647 letters, beyond what a "
            "sequence can hold\n");
}

// The entry used by the fuzz target reports the error instead of ending the process.
TEST(ReaderTest, ParseReportsErrorWithoutExit) {
  SeqData rec;
  std::string error;
  const std::string text = "AC>\n";
  // The message has the same form as the one printed before an exit, but here it is left in error.
  EXPECT_EQ(vrim::ParseFastaBuffer("f", text.data(), text.size(), rec, error, nullptr), 1);
  EXPECT_EQ(error,
            "* Error : file \"f\" : invalid header char '>' on Unix line 1 (Windows line 1), "
            "column 3\n");
}

}  // namespace
