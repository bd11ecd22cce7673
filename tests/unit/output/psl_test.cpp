#include "output/psl.h"

#include <gtest/gtest.h>

#include <memory>
#include <numeric>
#include <sstream>

#include "align_testkit.h"
#include "main/strand.h"
#include "output/align_stats.h"

using namespace vrim;
using namespace vrim_test;

namespace {

struct Fields {
  std::string count, sizes, qstarts, tstarts;
};

Fields AllFields(const TestRun& t, const std::vector<uint8_t>& L, const std::vector<uint8_t>& R,
                 const MA& ma) {
  AlignCore core(t.run);
  Fields out;
  std::string* dst[4] = {&out.count, &out.sizes, &out.qstarts, &out.tstarts};
  const PslField kinds[4] = {PslField::kBlockCount, PslField::kBlockSizes, PslField::kQStarts,
                             PslField::kTStarts};
  for (int i = 0; i < 4; ++i) {
    CaptureOutput cap;
    print_MA_PSL_field(L.data(), R.data(), &ma, kinds[i], cap.f, core);
    *dst[i] = cap.Text();
  }
  return out;
}

int SumList(const std::string& s) {
  int sum = 0;
  std::stringstream ss(s);
  std::string item;
  while (std::getline(ss, item, ','))
    if (!item.empty()) sum += std::stoi(item);
  return sum;
}

class Psl : public ::testing::Test {
 protected:
  void SetUp() override { DefaultScoring(t_, 3); }
  TestRun t_;
};

TEST_F(Psl, NoGaps) {
  auto L = Codes("TTACGTACGTAA"), R = Codes("ACGTACGT");
  TestMA t(2, 0, 10, 8, {{2, 0, 8}});
  Fields f = AllFields(t_, L, R, t.ma);
  EXPECT_EQ(f.count, "1");
  EXPECT_EQ(f.sizes, "8,");
  EXPECT_EQ(f.qstarts, "2,");
  EXPECT_EQ(f.tstarts, "0,");
}

// Gap region GTA / GA: G/G, T in a gap, A/A. The second block starts at the A pair.
TEST_F(Psl, OneGapInTheMiddleOfAGapRegion) {
  auto L = Codes(
           "CCCCC"
           "GTA"
           "TTTTT"),
       R = Codes(
           "CCCCC"
           "GA"
           "TTTTT");
  TestMA t(0, 0, 13, 12, {{0, 0, 5}, {8, 7, 5}});
  Fields f = AllFields(t_, L, R, t.ma);
  EXPECT_EQ(f.count, "2");
  EXPECT_EQ(f.sizes, "6,6,");
  EXPECT_EQ(f.qstarts, "0,7,");
  EXPECT_EQ(f.tstarts, "0,6,");
}

// Gap region GT / G ends with the T in a gap: the next block starts at the next tuple.
TEST_F(Psl, GapAtTheEndOfAGapRegion) {
  auto L = Codes(
           "CCCCC"
           "GT"
           "AAAAA"),
       R = Codes(
           "CCCCC"
           "G"
           "AAAAA");
  TestMA t(0, 0, 12, 11, {{0, 0, 5}, {7, 6, 5}});
  Fields f = AllFields(t_, L, R, t.ma);
  EXPECT_EQ(f.count, "2");
  EXPECT_EQ(f.sizes, "6,5,");
  EXPECT_EQ(f.qstarts, "0,7,");
  EXPECT_EQ(f.tstarts, "0,6,");
}

// A gap run of both kinds (one letter each side that scores below open + extend) separates
// two blocks only once.
TEST_F(Psl, MixedGapRunIsOneSeparation) {
  auto L = Codes(
           "CCCCC"
           "A"
           "GGGGG"),
       R = Codes(
           "CCCCC"
           "C"
           "GGGGG");
  const int32_t saved = t_.run.gv_score_matrix[0][1];
  t_.run.gv_score_matrix[0][1] = -30;
  TestMA t(0, 0, 11, 11, {{0, 0, 5}, {6, 6, 5}});
  Fields f = AllFields(t_, L, R, t.ma);
  t_.run.gv_score_matrix[0][1] = saved;
  EXPECT_EQ(f.count, "2");
  EXPECT_EQ(f.sizes, "5,5,");
  EXPECT_EQ(f.qstarts, "0,6,");
  EXPECT_EQ(f.tstarts, "0,6,");
}

// An alignment that starts with a gap run writes a block of size 0 at its begin.
TEST_F(Psl, LeadingGapRunWritesAnEmptyBlock) {
  auto L = Codes("ACGTA"), R = Codes("TTACGTA");
  TestMA t(0, 0, 5, 7, {{0, 0, 0}, {0, 2, 5}});
  Fields f = AllFields(t_, L, R, t.ma);
  EXPECT_EQ(f.count, "2");
  EXPECT_EQ(f.sizes, "0,5,");
  EXPECT_EQ(f.qstarts, "0,0,");
  EXPECT_EQ(f.tstarts, "0,2,");
}

// Flanks, gap regions and mismatches: blocks plus gap columns of each kind give the MA's
// lengths, and the statistics agree with the blocks.
TEST_F(Psl, BlockSizeSums) {
  //                 left flank   t1         gap      t2          right flank
  auto L = Codes(
      "ACGAA"
      "TTGCATGC"
      "AGTC"
      "GATTACAGG"
      "CCAGTTAC");
  auto R = Codes(
      "ACG"
      "TTGCATGC"
      "AC"
      "GATTACAGG"
      "CCATAGTTTAC");
  TestMA t(0, 0, static_cast<int32_t>(L.size()), static_cast<int32_t>(R.size()),
           {{5, 3, 8}, {17, 13, 9}});
  Fields f = AllFields(t_, L, R, t.ma);
  std::unique_ptr<Strand> feat = t_.MakeStrand();
  compute_MA_stats(L.data(), R.data(), &t.ma, feat->tri, &feat->align);
  const int pairs = SumList(f.sizes);
  EXPECT_EQ(pairs + t.ma.gap_cols_L, t.ma.end_L - t.ma.begin_L);
  EXPECT_EQ(pairs + t.ma.gap_cols_R, t.ma.end_R - t.ma.begin_R);
  EXPECT_EQ(t.ma.gap_cols, t.ma.gap_cols_L + t.ma.gap_cols_R);
  // ACG then AA in a gap next to t1; A/A, GT in a gap, C/C; the right flank puts TAG of
  // the second sequence in a gap after CCA (7 against 4 for TA ... T).
  EXPECT_EQ(f.count, "4");
  EXPECT_EQ(f.sizes, "3,9,13,5,");
  EXPECT_EQ(f.qstarts, "0,5,16,29,");
  EXPECT_EQ(f.tstarts, "0,3,12,28,");
  EXPECT_EQ(t.ma.gap_open_L, 2);
  EXPECT_EQ(t.ma.gap_open_R, 1);
  EXPECT_EQ(t.ma.nb_tv, 1);  // G/T
}

}  // namespace
