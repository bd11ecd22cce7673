#include "output/align_stats.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "align_testkit.h"
#include "main/strand.h"

using namespace vrim;
using namespace vrim_test;

namespace {

class AlignStats : public ::testing::Test {
 protected:
  void SetUp() override {
    DefaultScoring(t_, 3);
    feature = t_.MakeStrand();
    f = StatsWork{&feature->align, &feature->tri};
  }
  int TriPairTotal() const {
    int n = 0;
    for (auto& row : f.tri->tri_pair)
      for (int v : row) n += v;
    return n;
  }
  TestRun t_;
  std::unique_ptr<Strand> feature;
  StatsWork f{};
  MA ma{};
  TriStates st;
};

TEST_F(AlignStats, EmptyGapRegionYieldsNoColumn) {
  auto L = Codes("ACGTACGT"), R = Codes("ACGTACGT");
  alignment_SG_stats_Border(L.data(), 4, 0, R.data(), 4, 0, st, &ma, f);
  EXPECT_EQ(ma.gap_cols, 0);
  EXPECT_EQ(ma.nb_ts + ma.nb_tv, 0);
  EXPECT_EQ(st.L, kTriReset);
}

TEST_F(AlignStats, OneSidedGapRegionIsOneGap) {
  auto L = Codes("ACGTACGT"), R = Codes("ACGTACGT");
  alignment_SG_stats_Border(L.data(), 4, 0, R.data(), 2, 3, st, &ma, f);
  EXPECT_EQ(ma.gap_cols, 3);
  EXPECT_EQ(ma.gap_cols_R, 3);
  EXPECT_EQ(ma.gap_open_R, 1);
  EXPECT_EQ(ma.gap_cols_L, 0);
  EXPECT_EQ(ma.gap_open_L, 0);
  alignment_SG_stats_Border(L.data(), 1, 2, R.data(), 4, 0, st, &ma, f);
  EXPECT_EQ(ma.gap_cols, 5);
  EXPECT_EQ(ma.gap_cols_L, 2);
  EXPECT_EQ(ma.gap_open_L, 1);
}

// One letter on each side: a pair when its score reaches open + extend (-20), else one gap
// column of each kind with a single opening, of the R letter.
TEST_F(AlignStats, OneLetterGapRegionAndRightFlank) {
  auto L = Codes("A"), R = Codes("C");
  for (bool right : {false, true}) {
    for (int32_t score : {-4, -20, -21, -30}) {
      t_.run.gv_score_matrix[0][1] = score;
      MA m{};
      TriStates s;
      if (right)
        right_alignment_SG_stats_Border(L.data(), 0, 1, R.data(), 0, 1, s, &m, f);
      else
        alignment_SG_stats_Border(L.data(), 0, 1, R.data(), 0, 1, s, &m, f);
      SCOPED_TRACE(score);
      if (score >= -20) {
        EXPECT_EQ(m.gap_cols, 0);
        EXPECT_EQ(m.nb_tv, 1);
      } else {
        EXPECT_EQ(m.nb_tv + m.nb_ts, 0);
        EXPECT_EQ(m.gap_cols_L, 1);
        EXPECT_EQ(m.gap_cols_R, 1);
        EXPECT_EQ(m.gap_open_R, 1);
        EXPECT_EQ(m.gap_open_L, 0);
      }
    }
  }
}

TEST_F(AlignStats, OneLetterLeftFlankIsAlwaysAPair) {
  auto L = Codes("A"), R = Codes("C");
  t_.run.gv_score_matrix[0][1] = -100;
  left_alignment_SG_stats_Border(L.data(), 1, 1, R.data(), 1, 1, st, &ma, f);
  EXPECT_EQ(ma.gap_cols, 0);
  EXPECT_EQ(ma.nb_tv, 1);
  EXPECT_EQ(ma.mut_L[0], 1);
  EXPECT_EQ(ma.mut_R[0], 1);
}

struct PairCase {
  const char* l;
  const char* r;
  int ts, tv;
};

TEST_F(AlignStats, TransitionsTransversionsIdentities) {
  const PairCase cases[] = {{"A", "G", 1, 0}, {"g", "A", 1, 0}, {"c", "T", 1, 0},
                            {"U", "C", 1, 0}, {"A", "C", 0, 1}, {"G", "t", 0, 1},
                            {"A", "a", 0, 0}, {"U", "T", 0, 0}, {"u", "t", 0, 0}};
  for (const PairCase& c : cases) {
    SCOPED_TRACE(std::string(c.l) + "/" + c.r);
    auto L = Codes(std::string("CCCC") + c.l), R = Codes(std::string("CC") + c.r);
    MA m{};
    TriStates s;
    ungapped_stats(L.data(), 4, R.data(), 2, 1, s, &m, f);
    EXPECT_EQ(m.nb_ts, c.ts);
    EXPECT_EQ(m.nb_tv, c.tv);
    const int mism = c.ts + c.tv;
    EXPECT_EQ(m.mut_L[1], mism);  // L position 4
    EXPECT_EQ(m.mut_R[2], mism);  // R position 2
    EXPECT_EQ(m.mut_L[0] + m.mut_L[2] + m.mut_R[0] + m.mut_R[1], 0);
  }
}

TEST_F(AlignStats, OneTupleMAHasOnlyPairs) {
  auto L = Codes("ACGTACGTAA"), R = Codes("ACGAACTTAG");
  TestMA t(0, 0, 10, 10, {{0, 0, 10}});
  compute_MA_stats(L.data(), R.data(), &t.ma, *f.tri, f.core);
  EXPECT_EQ(t.ma.gap_cols, 0);
  // T/A tv, G/T tv, A/G ts
  EXPECT_EQ(t.ma.nb_tv, 2);
  EXPECT_EQ(t.ma.nb_ts, 1);
  // mismatches at positions 3, 6 and 9 of both texts
  EXPECT_EQ(t.ma.mut_L[0], 3);
  EXPECT_EQ(t.ma.mut_L[1] + t.ma.mut_L[2], 0);
  EXPECT_EQ(t.ma.mut_R[0], 3);
}

TEST_F(AlignStats, TrinucleotideACG) {
  auto L = Codes("ACG"), R = Codes("ACG");
  ungapped_stats(L.data(), 0, R.data(), 0, 3, st, &ma, f);
  EXPECT_EQ(f.tri->tri_match[6], 1);
  EXPECT_EQ(f.tri->tri_L[6], 1);
  EXPECT_EQ(f.tri->tri_R[6], 1);
  EXPECT_EQ(f.tri->tri_pair[6][6], 1);
  EXPECT_EQ(TriPairTotal(), 1);
}

// A gap column between the second and third pair: the side tables still see ACG.
TEST_F(AlignStats, TrinucleotideAcrossAGapColumn) {
  auto L = Codes("ACG"), R = Codes("ACTG");
  TestMA t(0, 0, 3, 4, {{0, 0, 2}, {2, 3, 1}});
  compute_MA_stats(L.data(), R.data(), &t.ma, *f.tri, f.core);
  EXPECT_EQ(t.ma.gap_cols_R, 1);
  EXPECT_EQ(f.tri->tri_L[6], 1);
  EXPECT_EQ(f.tri->tri_R[6], 1);
  for (int v : f.tri->tri_match) EXPECT_EQ(v, 0);
}

TEST_F(AlignStats, TrinucleotideAAAIsNotAPair) {
  auto L = Codes("AAA"), R = Codes("aaa");
  ungapped_stats(L.data(), 0, R.data(), 0, 3, st, &ma, f);
  EXPECT_EQ(f.tri->tri_L[0], 1);
  EXPECT_EQ(f.tri->tri_R[0], 1);
  EXPECT_EQ(f.tri->tri_match[0], 1);
  EXPECT_EQ(TriPairTotal(), 0);
}

// The same array as both texts: no position is aligned with itself.
TEST_F(AlignStats, SelfComparisonNeverAlignsAPositionWithItself) {
  auto T = Codes("AAAA");
  alignment_SG_stats_Border(T.data(), 0, 4, T.data(), 0, 4, st, &ma, f);
  EXPECT_EQ(ma.gap_cols_L, 1);
  EXPECT_EQ(ma.gap_cols_R, 1);
  EXPECT_EQ(ma.gap_open_L + ma.gap_open_R, 2);
  EXPECT_EQ(ma.nb_ts + ma.nb_tv, 0);

  auto U = T;  // another array with the same letters
  MA m{};
  TriStates s;
  alignment_SG_stats_Border(T.data(), 0, 4, U.data(), 0, 4, s, &m, f);
  EXPECT_EQ(m.gap_cols, 0);
  EXPECT_EQ(f.tri->tri_match[0], 2 + 1);  // AAAA: twice here, once above (3 pairs)
}

// A left flank with two extra first-sequence letters: the gap lies next to the tuple.
TEST_F(AlignStats, LeftFlankGapNextToTuple) {
  auto L = Codes("ACGAATTTT"), R = Codes("ACGTTTT");
  TestMA t(0, 0, 9, 7, {{5, 3, 4}});
  compute_MA_stats(L.data(), R.data(), &t.ma, *f.tri, f.core);
  EXPECT_EQ(t.ma.gap_cols, 2);
  EXPECT_EQ(t.ma.gap_cols_L, 2);
  EXPECT_EQ(t.ma.gap_open_L, 1);
  EXPECT_EQ(t.ma.nb_ts + t.ma.nb_tv, 0);
  // L side reads A C G | T T T T: ACG, CGT, GTT, TTT, TTT
  EXPECT_EQ(f.tri->tri_L[6], 1);
  EXPECT_EQ(f.tri->tri_L[27], 1);
  EXPECT_EQ(f.tri->tri_L[47], 1);
  EXPECT_EQ(f.tri->tri_L[63], 2);
  // the match state was reset by the gap
  EXPECT_EQ(f.tri->tri_match[6], 1);
  EXPECT_EQ(f.tri->tri_match[27], 0);
  EXPECT_EQ(f.tri->tri_match[63], 2);
}

// Equal-scoring alignments of a gap region: the pair is taken from mt at the end cell and
// the gap is put on the first letter.
TEST_F(AlignStats, TracebackPreference) {
  auto L = Codes("AC"), R = Codes("C");
  alignment_SG_stats_Border(L.data(), 0, 2, R.data(), 0, 1, st, &ma, f);
  EXPECT_EQ(ma.gap_cols_L, 1);
  EXPECT_EQ(ma.nb_ts + ma.nb_tv, 0);  // C/C aligned, A in the gap
}

// Flank ends beyond the band of width 2 delta + 3 still find their end cell in the table.
TEST_F(AlignStats, FlankEndOutsideTheBand) {
  t_.run.gv_delta = 0;
  auto L = Codes("AACA"), R = Codes("C");
  left_alignment_SG_stats_Border(L.data(), 4, 4, R.data(), 1, 1, st, &ma, f);
  EXPECT_EQ(ma.nb_tv, 1);  // the first column is a pair, A/C
  EXPECT_EQ(ma.gap_cols_L, 3);
  EXPECT_EQ(ma.gap_open_L, 1);
  MA m{};
  TriStates s;
  right_alignment_SG_stats_Border(L.data(), 0, 4, R.data(), 0, 1, s, &m, f);
  // A/C and one gap of three (-28) beats C/C between two gaps (-31)
  EXPECT_EQ(m.nb_tv, 1);
  EXPECT_EQ(m.gap_cols_L, 3);
  EXPECT_EQ(m.gap_open_L, 1);
  EXPECT_EQ(m.gap_cols_R, 0);
}

}  // namespace
