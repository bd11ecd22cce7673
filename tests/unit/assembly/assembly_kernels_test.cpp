#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "assembly/kernels.h"
#include "assembly_test_setup.h"
#include "base/int_table.h"
#include "main/strand.h"
#include "sequence/score_matrix.h"
#include "stats/sensitivity.h"

namespace {

using namespace vrim;

std::vector<uint8_t> Codes(const std::string& s) {
  std::vector<uint8_t> v;
  for (char c : s) v.push_back(static_cast<uint8_t>(std::string("ACGT").find(c)));
  return v;
}

std::string Repeat(const std::string& s, int n) {
  std::string r;
  for (int i = 0; i < n; ++i) r += s;
  return r;
}

class KernelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    vrim_test::SetDefaultAssemblyScoring(t_);
    f_ = t_.MakeStrand();
  }
  vrim_test::TestRun t_;
  std::unique_ptr<Strand> f_;
};

TEST_F(KernelTest, SegmentScoreTakesTheRowFromTheSecondSequence) {
  const int32_t saved = t_.run.gv_score_matrix[1][0];
  t_.run.gv_score_matrix[1][0] = 7;  // row C, column A
  const auto a = Codes("AAA");
  const auto c = Codes("CCC");
  EXPECT_EQ(SegmentScore(t_.run, a.data(), 0, c.data(), 0, 3), 21);
  EXPECT_EQ(SegmentScore(t_.run, c.data(), 0, a.data(), 0, 3), 3 * t_.run.gv_score_matrix[0][1]);
  EXPECT_EQ(SegmentScore(t_.run, a.data(), 0, c.data(), 0, 0), 0);
  EXPECT_EQ(SegmentScore(t_.run, a.data(), 0, c.data(), 0, -2), 0);
  t_.run.gv_score_matrix[1][0] = saved;
  const auto x = Codes("ACGTA");
  const auto y = Codes("ACGTG");  // four matches and one transition
  EXPECT_EQ(SegmentScore(t_.run, x.data(), 0, y.data(), 0, 5), 4 * 5 - 3);
}

TEST_F(KernelTest, GapAlignSmallCases) {
  const auto s = Codes("ACGTACGTAC");
  struct Case {
    std::string a, b;
    int32_t allowance, expected;
  } cases[] = {
      {"", "", 25, 0},
      {"", "ACG", 25, -24},  // one gap of three letters
      {"ACG", "", 25, -24},
      {"ACGTA", "ACGTA", 25, 25},
      {"ACGT", "ACGGT", 100, 4},                   // four matches and a gap of one
      {"AAAA", "AAAAAAAAA", 1000, 20 - 32},        // four matches and a gap of five
      {"AAAA", "AAAAAAAAA", 10, ALIGN_MINUS_INF},  // the target diagonal is pruned
      {"AAAA", "CCCC", 1, -1},                     // the band empties
  };
  for (const Case& c : cases) {
    const auto a = Codes(c.a);
    const auto b = Codes(c.b);
    const uint8_t* pa = a.empty() ? s.data() : a.data();
    const uint8_t* pb = b.empty() ? s.data() : b.data();
    EXPECT_EQ(GapAlign(t_.run, pa, 0, static_cast<int32_t>(a.size()), pb, 0,
                       static_cast<int32_t>(b.size()), c.allowance, &f_->assembly),
              c.expected)
        << c.a << " / " << c.b;
  }
}

TEST_F(KernelTest, GapAlignGrowsTheWorkBufferForAWideBand) {
  // 301 diagonals of length difference: the band needs more cells than a fresh record holds.
  const int32_t len2 = 301;
  std::vector<uint8_t> a(1, 0);
  std::vector<uint8_t> b(len2, 0);
  const size_t need = 4 * (len2 - 1 + 2 * t_.run.gv_delta + 3 + 2);
  ASSERT_LT(f_->assembly.buffer01.size(), need);
  // One match, then one gap of 300 letters: 5 - 16 - 299 * 4.
  EXPECT_EQ(GapAlign(t_.run, a.data(), 0, 1, b.data(), 0, len2, 100000, &f_->assembly), -1207);
  EXPECT_GE(f_->assembly.buffer01.size(), need);
  EXPECT_EQ(GapAlign(t_.run, a.data(), 0, 1, b.data(), 0, len2, 100000, &f_->assembly), -1207);
}

TEST_F(KernelTest, GapAlignBandWiderThanTheWorkBuffer) {
  const int32_t len2 = 1100001;  // the band then holds more diagonals than buffer01 fits
  std::vector<uint8_t> a(1, 0);
  std::vector<uint8_t> b(len2, 0);
  const size_t before = f_->assembly.buffer01.size();
  // One match, then one gap of len2 - 1 letters.
  EXPECT_EQ(GapAlign(t_.run, a.data(), 0, 1, b.data(), 0, len2, 100000000, &f_->assembly),
            5 + t_.opt.gp_gap_open + (len2 - 2) * t_.opt.gp_gap_extend);
  EXPECT_EQ(GapAlign(t_.run, a.data(), 0, 0, b.data(), 0, len2, 100000000, &f_->assembly),
            t_.opt.gp_gap_open + (len2 - 1) * t_.opt.gp_gap_extend);
  EXPECT_EQ(f_->assembly.buffer01.size(), before);
  // An ordinary request afterwards still works from the record's buffer.
  EXPECT_EQ(GapAlign(t_.run, b.data(), 0, 3, b.data(), 10, 3, 25, &f_->assembly), 15);
}

TEST_F(KernelTest, QuickExtensionWithoutRoomBeyondDeltaChangesNothing) {
  const auto s = Codes(Repeat("ACGT", 10));
  int32_t best = 0, e1 = 20, e2 = 20;
  ExtendEndQuick(t_.run, s.data(), 20, 6, s.data() + 0, 20, 30, 25, best, e1, e2, &f_->assembly);
  EXPECT_EQ(best, 0);
  EXPECT_EQ(e1, 20);
  EXPECT_EQ(e2, 20);
  ExtendBeginQuick(t_.run, s.data(), 20, 30, s.data(), 20, 6, 25, best, e1, e2, &f_->assembly);
  EXPECT_EQ(best, 0);
  EXPECT_EQ(e1, 20);
  EXPECT_EQ(e2, 20);
}

TEST_F(KernelTest, QuickEndExtensionTriesShiftsFromTheAnchor) {
  // The second sequence carries one extra letter right after the anchor: shift 0 never
  // improves, so shift +1 starts from offset 0 with the cost of one gap.
  const std::string x = Repeat("ACGT", 10);
  const auto a = Codes("AAAAAAAAAA" + x);
  const auto b = Codes("AAAAAAAAAA" + std::string("G") + x);
  int32_t best = 0, e1 = 10, e2 = 10;
  ExtendEndQuick(t_.run, a.data(), 10, 40, b.data(), 10, 41, 25, best, e1, e2, &f_->assembly);
  // L = 40 - 6 = 34 letters; -16 - 4 + 34 * 5.
  EXPECT_EQ(best, 150);
  EXPECT_EQ(e1, 44);
  EXPECT_EQ(e2, 45);
}

TEST_F(KernelTest, QuickBeginExtensionConsumesOneLetterLess) {
  const std::string z = Repeat("ACGT", 10);
  const auto a = Codes(z + "AAAAAAAAAA");
  const auto b = Codes(z + "G" + "AAAAAAAAAA");
  int32_t best = 0, b1 = 40, b2 = 41;
  ExtendBeginQuick(t_.run, a.data(), 40, 40, b.data(), 41, 41, 25, best, b1, b2, &f_->assembly);
  // Shift +1 consumes L - 1 = 33 letters: -20 + 33 * 5.
  EXPECT_EQ(best, 145);
  EXPECT_EQ(b1, 7);
  EXPECT_EQ(b2, 7);
}

TEST_F(KernelTest, SelfComparisonNeverPairsALetterWithItself) {
  const auto s = Codes(Repeat("A", 60));
  const auto t = s;  // same letters, another array
  {
    int32_t best = 0, e1 = 10, e2 = 10;
    ExtendEndQuick(t_.run, t.data(), 10, 30, s.data(), 10, 30, 25, best, e1, e2, &f_->assembly);
    EXPECT_EQ(best, 24 * 5);
    EXPECT_EQ(e1, 34);
    EXPECT_EQ(e2, 34);
  }
  {
    // Shift 0 is abandoned; shift +1 pays one gap and runs to the end of the room.
    int32_t best = 0, e1 = 10, e2 = 10;
    ExtendEndQuick(t_.run, s.data(), 10, 30, s.data(), 10, 30, 25, best, e1, e2, &f_->assembly);
    EXPECT_EQ(best, -20 + 24 * 5);
    EXPECT_EQ(e1, 34);
    EXPECT_EQ(e2, 35);
  }
  {
    int32_t best = 0, e1 = 10, e2 = 10;
    ExtendEndBanded(t_.run, t.data(), 10, 10, s.data(), 10, 10, 25, best, e1, e2, &f_->assembly);
    EXPECT_EQ(best, 50);
    EXPECT_EQ(e1, 20);
    EXPECT_EQ(e2, 20);
  }
  {
    // The main diagonal is forbidden; diagonals -1 and +1 tie at 9 matches after one gap,
    // and the lower one (more letters of the first sequence) wins.
    int32_t best = 0, e1 = 10, e2 = 10;
    ExtendEndBanded(t_.run, s.data(), 10, 10, s.data(), 10, 10, 25, best, e1, e2, &f_->assembly);
    EXPECT_EQ(best, 9 * 5 - 16);
    EXPECT_EQ(e1, 20);
    EXPECT_EQ(e2, 19);
  }
  {
    int32_t best = 0, b1 = 30, b2 = 30;
    ExtendBeginBanded(t_.run, s.data(), 30, 10, s.data(), 30, 10, 25, best, b1, b2, &f_->assembly);
    EXPECT_EQ(best, 9 * 5 - 16);
    EXPECT_EQ(b1, 20);
    EXPECT_EQ(b2, 21);
  }
}

TEST_F(KernelTest, BandedExtensionFollowsAnIndel) {
  const std::string x = Repeat("ACGTTGCA", 3);  // 24 letters
  const auto a = Codes(x);
  const auto b = Codes("G" + x);
  int32_t best = 0, e1 = 0, e2 = 0;
  ExtendEndBanded(t_.run, a.data(), 0, 24, b.data(), 0, 25, 25, best, e1, e2, &f_->assembly);
  EXPECT_EQ(best, 24 * 5 - 16);
  EXPECT_EQ(e1, 24);
  EXPECT_EQ(e2, 25);

  const auto c = Codes(x + "G");
  best = 0;
  int32_t b1 = 24, b2 = 25;
  ExtendBeginBanded(t_.run, a.data(), 24, 24, c.data(), 25, 25, 25, best, b1, b2, &f_->assembly);
  // Leftward the extra G comes first: one gap, then 24 matches.
  EXPECT_EQ(best, 24 * 5 - 16);
  EXPECT_EQ(b1, 0);
  EXPECT_EQ(b2, 0);
}

TEST_F(KernelTest, BandedExtensionStopsOnMismatchesAndKeepsTheAnchorOnNoGain) {
  const auto a = Codes("ACGTACGTAAAAAAAAAAAAAAAAAAAA");
  const auto b = Codes("ACGTACGTCCCCCCCCCCCCCCCCCCCC");
  int32_t best = 0, e1 = 0, e2 = 0;
  ExtendEndBanded(t_.run, a.data(), 0, 28, b.data(), 0, 28, 25, best, e1, e2, &f_->assembly);
  EXPECT_EQ(best, 40);
  EXPECT_EQ(e1, 8);
  EXPECT_EQ(e2, 8);

  best = 0;
  int32_t b1 = 28, b2 = 28;
  ExtendBeginBanded(t_.run, a.data(), 28, 20, b.data(), 28, 20, 25, best, b1, b2, &f_->assembly);
  EXPECT_EQ(best, 0);
  EXPECT_EQ(b1, 28);
  EXPECT_EQ(b2, 28);
}

TEST_F(KernelTest, TrinucEntropy) {
  const auto four = Codes("AAAA");
  EXPECT_EQ(TrinucEntropy(four.data(), 0, 4), 0.0);
  const auto two = Codes("AC");
  EXPECT_EQ(TrinucEntropy(two.data(), 0, 2), 0.0);
  EXPECT_EQ(TrinucEntropy(four.data(), 0, 0), 0.0);

  // A de Bruijn sequence of order 3 over ACGT, opened into 66 letters: every triplet once.
  std::vector<int> a(4 * 3, 0);
  std::vector<uint8_t> seq;
  std::function<void(int, int)> db = [&](int t, int p) {
    if (t > 3) {
      if (3 % p == 0)
        for (int j = 1; j <= p; ++j) seq.push_back(static_cast<uint8_t>(a[j]));
    } else {
      a[t] = a[t - p];
      db(t + 1, p);
      for (int j = a[t - p] + 1; j < 4; ++j) {
        a[t] = j;
        db(t + 1, t);
      }
    }
  };
  db(1, 1);
  ASSERT_EQ(seq.size(), 64u);
  seq.push_back(seq[0]);
  seq.push_back(seq[1]);
  EXPECT_NEAR(TrinucEntropy(seq.data(), 0, 66), 6.0, 1e-12);

  // Two triplets, two each: one bit. Lower-case letters read as their nucleotide.
  const auto ac = Codes("ACACAC");
  EXPECT_NEAR(TrinucEntropy(ac.data(), 0, 6), 1.0, 1e-12);
  std::vector<uint8_t> lower = ac;
  for (auto& c : lower) c = static_cast<uint8_t>(c + 16);
  EXPECT_NEAR(TrinucEntropy(lower.data(), 0, 6), 1.0, 1e-12);
}

}  // namespace
