// Composition bias correction of the nucleotide scores.
#include "stats/composition.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "sequence/score_matrix.h"
#include "stats/karlin.h"
#include "test_run.h"

namespace {

void DefaultMatrix(vrim_test::TestRun& t) {
  const int32_t defaults[4] = {5, -4, -3, -4};
  for (int i = 0; i < 4; ++i) t.opt.gp_costs[i] = defaults[i];
  t.opt.gv_custom_matrix = 0;
  t.Rebuild();
}

void SetFrequencies(vrim_test::TestRun& r, double a, double c, double g, double t) {
  const double f[8] = {a, c, g, t, a, c, g, t};
  for (int k = 0; k < 8; ++k) r.run.gv_base_freq[k] = f[k];
  vrim::computePairProbabilities(r.run.gv_base_freq, r.run.gv_pair_prob);
}

TEST(CompositionTest, EqualFrequenciesLeaveTheMatrix) {
  vrim_test::TestRun t;
  DefaultMatrix(t);
  int32_t before[32][32];
  for (int x = 0; x < 32; ++x)
    for (int y = 0; y < 32; ++y) before[x][y] = t.run.gv_score_matrix[x][y];
  SetFrequencies(t, 0.25, 0.25, 0.25, 0.25);
  EXPECT_EQ(vrim::correctMatrixComposition(t.run), 0);
  for (int x = 0; x < 32; ++x)
    for (int y = 0; y < 32; ++y) EXPECT_EQ(t.run.gv_score_matrix[x][y], before[x][y]);
}

// A and T at 0.35, C and G at 0.15 in both files.
TEST(CompositionTest, ATRichSequences) {
  vrim_test::TestRun t;
  DefaultMatrix(t);
  const int32_t absmax = t.opt.gv_score_absmax;
  const int32_t r_vs_a = t.run.gv_score_matrix[4][0];
  const int32_t n_vs_n = t.run.gv_score_matrix[6][6];
  SetFrequencies(t, 0.35, 0.15, 0.15, 0.35);
  EXPECT_EQ(vrim::correctMatrixComposition(t.run), 1);
  const int32_t expect[4][4] = {
      {4, -4, -3, -5},  // A: match 5 -> 4, A/T transversion -4 -> -5
      {-4, 6, -3, -3},  // C: match 5 -> 6, C/G transversion -4 -> -3
      {-3, -3, 6, -4},
      {-5, -3, -4, 4},
  };
  for (int a = 0; a < 4; ++a) {
    for (int b = 0; b < 4; ++b) {
      // all four case combinations
      EXPECT_EQ(t.run.gv_score_matrix[a][b], expect[a][b]) << a << "," << b;
      EXPECT_EQ(t.run.gv_score_matrix[a + 16][b], expect[a][b]);
      EXPECT_EQ(t.run.gv_score_matrix[a][b + 16], expect[a][b]);
      EXPECT_EQ(t.run.gv_score_matrix[a + 16][b + 16], expect[a][b]);
    }
  }
  // U and u follow the corrected T, U against U included.
  for (int rx : {0, 16}) {
    for (int cy : {0, 16}) {
      for (int b = 0; b < 4; ++b) {
        EXPECT_EQ(t.run.gv_score_matrix[7 + rx][b + cy], expect[3][b]);
        EXPECT_EQ(t.run.gv_score_matrix[b + rx][7 + cy], expect[b][3]);
      }
      EXPECT_EQ(t.run.gv_score_matrix[7 + rx][7 + cy], 4);
    }
  }
  // Ambiguity letters keep their scores; the running maximum is untouched.
  EXPECT_EQ(t.run.gv_score_matrix[4][0], r_vs_a);
  EXPECT_EQ(t.run.gv_score_matrix[6][6], n_vs_n);
  EXPECT_EQ(t.opt.gv_score_absmax, absmax);
  DefaultMatrix(t);
}

}  // namespace
