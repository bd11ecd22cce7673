/*
 * Compares the printed result reports with expected text worked out by hand. The fixture builds
 * two small sequence sets and two MAs, one on the reverse strand and one forward, without reading
 * any input file. A test links the MAs through their next fields and hands the head to Run, which
 * prints the list in one display format to a temporary file and returns the text. The settings
 * live in t_, so a test changes them before it calls Run.
 */
#include "output/display.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "assembly/ma.h"
#include "search/tuple.h"
#include "sequence/seqdata.h"
#include "stats/karlin.h"
#include "test_run.h"

using namespace vrim;

namespace {

// First file: "q1" (100 letters), "q2" (60); second file: "t1" (50). With K = 1 and
// lambda = ln 2 a score of 10 has bit score 10 and E-value m n / 1024: 7.8125 over the
// whole first file (m = 160), 4.8828125 with -S on chunk q1 (m = 100).
class Display : public ::testing::Test {
 protected:
  SeqData s1, s2;
  MA rev{}, fwd{};
  Tuple rev_t{}, fwd_t{};
  FILE* out = nullptr;
  vrim_test::TestRun t_;

  void SetUp() override {
    s1.nbchunks = 2;
    s1.chunkname = {"q1", "q2"};
    s1.chunksize = {100, 60};
    s1.chunkstart = {0, 100};
    s1.size = 160;
    s1.data.assign(160, 0);
    s1.data_rev.assign(160, 0);
    // In the reverse text of q1, inside [10, 30): 'a', 'n', 'N'.
    s1.data_rev[12] = 16;
    // Code 22 is lower case and N at once, so format 5 counts it twice: positions 12 and 13 give 2
    // lower-case letters, 13 and 14 give 2 N.
    s1.data_rev[13] = 22;
    s1.data_rev[14] = 6;
    s2.nbchunks = 1;
    s2.chunkname = {"t1"};
    s2.chunksize = {50};
    s2.chunkstart = {0};
    s2.size = 50;
    s2.data.assign(50, 0);
    t_.SetRecords(&s1, &s2);

    // The worked reverse MA: chunk of length 100, [10, 30) on the reverse complement,
    // [5, 25) on the second sequence; two mismatches, no gap.
    rev.begin_L = 10, rev.end_L = 30, rev.begin_R = 5, rev.end_R = 25;
    rev.score = 10, rev.reverse = 1, rev.chunk_L = 0, rev.chunk_R = 0;
    // The two mismatches fall in the first and third triplet position, which format 1 prints as 1,
    // 0, 1.
    rev.nb_ts = 1, rev.nb_tv = 1, rev.mut_L[0] = 1, rev.mut_L[2] = 1;
    rev.entropy = 1.5f;
    // A tuple stores its end on R, its size and its diagonal R - L. Its start on L is thus end_R -
    // size - diag = 25 - 20 + 5 = 10, the qStarts value of format 5.
    rev_t.end_R = 25, rev_t.size = 20, rev_t.diag = 5 - 10;
    rev.tuples = &rev_t;
    // A forward MA on q2 without gaps and mismatches.
    fwd.begin_L = 0, fwd.end_L = 20, fwd.begin_R = 0, fwd.end_R = 20;
    // Ends count from the start of the chunk, not of the file: q2 begins at letter 100, yet this
    // MA prints as 1-20.
    fwd.score = 10, fwd.chunk_L = 1, fwd.chunk_R = 0;
    fwd_t.end_R = 20, fwd_t.size = 20, fwd_t.diag = 0;
    fwd.tuples = &fwd_t;

    t_.run.gp_K = 1.0;
    t_.run.gp_lambda = std::log(2.0);
    t_.opt.gp_selected_chunk = 0;
    t_.opt.gp_nbO = 1000000;
    out = std::tmpfile();
    t_.opt.gp_output = out;
  }
  void TearDown() override {
    if (out) std::fclose(out);
  }
  std::string Run(int display, MA* head) {
    t_.opt.gp_display = display;
    std::rewind(out);
    display_MA_list(head, t_.run);
    std::fflush(out);
    // Writing began at position 0, so the position after the flush is the length of this capture.
    long n = std::ftell(out);
    std::string s(static_cast<size_t>(n), '\0');
    std::rewind(out);
    size_t got = std::fread(s.data(), 1, s.size(), out);
    s.resize(got);
    // Start the next capture on an empty file.
    std::fclose(out);
    out = std::tmpfile();
    // The stream stored here was just closed, so the next Run needs the new one in its place.
    t_.opt.gp_output = out;
    return s;
  }
};

const char kHeader2[] =
    "# Fields: Query id, Subject id, % identity, alignment length, mismatches, gap openings, "
    "q. start, q. end, s. start, s. end, e-value, bit score\n";
const char kHeader3[] =
    "# q. start,\tq. end,\ts. start,\ts. end,\tq. length,\ts.length,\tf/r\tbit score\te-value\n";
const char kHeader4[] =
    "# s. id,\ts. start,\ts. end,\tstrand,\tq. start,\tq. end,\tbit score\te-value\t%identity\n";

TEST_F(Display, HeadersOnEmptyList) {
  // Pins the expected text itself: "s.length" has no space, unlike "q. length".
  EXPECT_EQ(std::string(kHeader3).size(), 81u);
  EXPECT_EQ(Run(2, nullptr), kHeader2);
  EXPECT_EQ(Run(3, nullptr), kHeader3);
  EXPECT_EQ(Run(4, nullptr), kHeader4);
  for (int d : {0, 1, 5, 6}) EXPECT_EQ(Run(d, nullptr), "") << d;
}

// The stretch [10, 30) of the reverse complement is [100 - 30, 100 - 10) = [70, 90) on q1 as
// given. Formats 0, 2 and 3 print it from 1 with both ends included (71 to 90), formats 4 and 5 as
// the half-open 70 to 90. Format 0 shows the strand by swapping the query ends, format 2 by
// swapping the subject ends (25, 6), and format 3 keeps both ascending and adds "r".
TEST_F(Display, ReverseMAEveryTabularFormat) {
  rev.next = nullptr;
  EXPECT_EQ(Run(0, &rev), "*(90-71)(6-25) Ev: 7.8125 s: 20/20 r\n");
  EXPECT_EQ(Run(2, &rev),
            std::string(kHeader2) + "q1\tt1\t90.00\t20\t2\t0\t71\t90\t25\t6\t7.8\t10\n");
  EXPECT_EQ(Run(3, &rev), std::string(kHeader3) + "71\t90\t6\t25\t20\t20\tr\t10\t7.8125\n");
  EXPECT_EQ(Run(4, &rev), std::string(kHeader4) +
                              "track name=\"q1\" description=\"empty\"\n"
                              "q1\t70\t90\t-\t5\t25\t10\t7.8\t90.00\n");
  // matches 18, 2 mismatches, 2 lower-case letters and 2 N over [10, 30) of the reverse
  // text; qSize is the chunk's length; qStarts are reverse-complement positions.
  EXPECT_EQ(Run(5, &rev),
            "track name=\"q1\" description=\"empty\"\n"
            "18\t2\t2\t2\t0\t0\t0\t0\t-\tq1\t100\t70\t90\tt1\t50\t5\t25\t1\t20,\t10,\t5,\n");
}

TEST_F(Display, ForwardMAEveryTabularFormat) {
  fwd.next = nullptr;
  EXPECT_EQ(Run(0, &fwd), "*(1-20)(1-20) Ev: 7.8125 s: 20/20 f\n");
  EXPECT_EQ(Run(2, &fwd),
            std::string(kHeader2) + "q2\tt1\t100.00\t20\t0\t0\t1\t20\t1\t20\t7.8\t10\n");
  EXPECT_EQ(Run(3, &fwd), std::string(kHeader3) + "1\t20\t1\t20\t20\t20\tf\t10\t7.8125\n");
  EXPECT_EQ(Run(4, &fwd), std::string(kHeader4) +
                              "track name=\"q2\" description=\"empty\"\n"
                              "q2\t0\t20\t+\t0\t20\t10\t7.8\t100.00\n");
  EXPECT_EQ(Run(5, &fwd),
            "track name=\"q2\" description=\"empty\"\n"
            "20\t0\t0\t0\t0\t0\t0\t0\t+\tq2\t60\t0\t20\tt1\t50\t0\t20\t1\t20,\t0,\t0,\n");
}

TEST_F(Display, GappedMAIdentityAndLengths) {
  // Length 20 on L, 18 on R, 2 gap columns with first-file letters, 1 mismatch:
  // alignment length (20 + 18 + 2) / 2 = 20, aligned pairs 18, identical 17,
  // identity 100 - 200 * 3 / 40 = 85.
  fwd.end_R = 18;
  // The tuple still covers 20 letters of R, past the new end 18. The lines expected below follow
  // from the MA's ends and counters alone.
  fwd.gap_cols = 2, fwd.gap_cols_L = 2, fwd.gap_open_L = 1, fwd.nb_tv = 1;
  fwd.next = nullptr;
  EXPECT_EQ(Run(2, &fwd),
            std::string(kHeader2) + "q2\tt1\t85.00\t20\t1\t1\t1\t20\t1\t18\t7.8\t10\n");
  EXPECT_EQ(Run(4, &fwd), std::string(kHeader4) +
                              "track name=\"q2\" description=\"empty\"\n"
                              "q2\t0\t20\t+\t0\t18\t10\t7.8\t85.00\n");
}

TEST_F(Display, SelectedChunkSearchSpace) {
  // Chunks are numbered from 1 here, and 0 stands for the whole file. With q1 selected the E-value
  // is 100 * 50 / 1024 = 4.88281, while the coordinates stay the same.
  t_.opt.gp_selected_chunk = 1;
  rev.next = nullptr;
  EXPECT_EQ(Run(0, &rev), "*(90-71)(6-25) Ev: 4.88281 s: 20/20 r\n");
}

TEST_F(Display, FormatOneHeadLinesThenView) {
  rev.next = nullptr;
  char tri[64];
  // The expected text calls computeTripletProbability itself, so this test covers the place and
  // form of the number, not its value.
  std::snprintf(tri, sizeof tri, "%.2e",
                static_cast<double>(static_cast<float>(computeTripletProbability(1, 0, 1))));
  const std::string head =
      std::string("*(90-71)(6-25) Ev: 7.8125 s: 20/20 r\n") +
      "* \"q1\" (100 bp) / \"t1\" (50 bp)\n" + "* score = 10 : bitscore = 10.00\n" +
      "* mutations per triplet 1, 0, 1 (" + tri + ") | ts : 1 tv : 1 | entropy : 1.5\n\n";
  const std::string s = Run(1, &rev);
  // Some alignment view must follow the head lines; its content is not compared here.
  ASSERT_GT(s.size(), head.size());
  EXPECT_EQ(s.substr(0, head.size()), head);
}

TEST_F(Display, OutputLimit) {
  rev.next = &fwd;
  fwd.next = nullptr;
  t_.opt.gp_nbO = 1;
  EXPECT_EQ(Run(0, &rev), "*(90-71)(6-25) Ev: 7.8125 s: 20/20 r\n");
  t_.opt.gp_nbO = 2;
  EXPECT_EQ(Run(0, &rev),
            "*(90-71)(6-25) Ev: 7.8125 s: 20/20 r\n*(1-20)(1-20) Ev: 7.8125 s: 20/20 f\n");
}

TEST_F(Display, TrackLinesPerChunkChange) {
  // q1, q2, q2, q1: the second q2 shares the track line; q1 seen before gets a new one.
  MA fwd2 = fwd, rev2 = rev;
  // The copies were taken before any linking and point to the same tuples as their originals, so
  // each prints the same line as its original.
  rev.next = &fwd;
  fwd.next = &fwd2;
  fwd2.next = &rev2;
  rev2.next = nullptr;
  const std::string l_rev = "q1\t70\t90\t-\t5\t25\t10\t7.8\t90.00\n";
  const std::string l_fwd = "q2\t0\t20\t+\t0\t20\t10\t7.8\t100.00\n";
  const std::string t1 = "track name=\"q1\" description=\"empty\"\n";
  const std::string t2 = "track name=\"q2\" description=\"empty\"\n";
  EXPECT_EQ(Run(4, &rev), kHeader4 + t1 + l_rev + t2 + l_fwd + l_fwd + t1 + l_rev);
  const std::string s = Run(5, &rev);
  std::vector<std::string> tracks;
  size_t pos = 0;
  while (pos < s.size()) {
    size_t e = s.find('\n', pos);
    std::string line = s.substr(pos, e - pos + 1);
    if (line.rfind("track ", 0) == 0) tracks.push_back(line);
    pos = e + 1;
  }
  EXPECT_EQ(tracks, (std::vector<std::string>{t1, t2, t1}));
  // Format 5 has no header, so the first track line opens the output.
  EXPECT_EQ(s.substr(0, t1.size()), t1);
}

TEST(DisplayCounts, LowercaseAndN) {
  const uint8_t codes[] = {0, 16, 6, 22, 31, 15, 5, 7};
  // Codes from 16 on are lower case (16, 22, 31), and N is 6 or 22. The last argument is a length,
  // not an end: 2, 3 covers 6, 22 and 31, and a negative length counts nothing.
  EXPECT_EQ(count_lowercase(codes, 0, 8), 3);
  EXPECT_EQ(count_N(codes, 0, 8), 2);
  EXPECT_EQ(count_lowercase(codes, 2, 3), 2);
  EXPECT_EQ(count_N(codes, 2, 3), 2);
  EXPECT_EQ(count_lowercase(codes, 0, 0), 0);
  EXPECT_EQ(count_N(codes, 0, -4), 0);
}

}  // namespace
