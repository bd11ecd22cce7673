// Karlin-Altschul parameters, E-values, bit scores, thresholds, triplet probabilities.
#include "stats/karlin.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

#include "base/messages.h"
#include "child_run.h"
#include "sequence/score_matrix.h"
#include "sequence/seqdata.h"
#include "stats/composition.h"
#include "test_run.h"

namespace {

using vrim_test::RunInChild;

void DefaultMatrix(vrim_test::TestRun& t) {
  const int32_t defaults[4] = {5, -4, -3, -4};
  for (int i = 0; i < 4; ++i) t.opt.gp_costs[i] = defaults[i];
  t.opt.gv_custom_matrix = 0;
  t.Rebuild();
}

void Uniform(double pair[4][4]) {
  for (int a = 0; a < 4; ++a)
    for (int b = 0; b < 4; ++b) pair[a][b] = 1.0 / 16.0;
}

std::string G(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%g", v);
  return buf;
}

TEST(KarlinTest, BaseFrequencies) {
  int32_t first[4] = {30, 20, 20, 30};
  int32_t second[4] = {0, 0, 0, 0};  // a file of N only
  double freq[8];
  vrim::computeBaseFrequencies(first, second, freq);
  EXPECT_DOUBLE_EQ(freq[0], 0.3);
  EXPECT_DOUBLE_EQ(freq[1], 0.2);
  EXPECT_DOUBLE_EQ(freq[2], 0.2);
  EXPECT_DOUBLE_EQ(freq[3], 0.3);
  for (int k = 4; k < 8; ++k) EXPECT_EQ(freq[k], 0.25);
  for (int k = 0; k < 4; ++k) EXPECT_EQ(second[k], 1);
  double pair[4][4];
  vrim::computePairProbabilities(freq, pair);
  EXPECT_DOUBLE_EQ(pair[0][1], 0.3 * 0.25);
  EXPECT_DOUBLE_EQ(pair[1][3], 0.2 * 0.25);
}

// Default scoring, every pair 1/16: lambda ~0.17758, K ~0.1621, threshold 132 for
// m = n = 1e6 and E = 10.
TEST(KarlinTest, UniformDefaultScoring) {
  vrim_test::TestRun t;
  DefaultMatrix(t);
  double pair[4][4];
  Uniform(pair);
  const double lambda = vrim::computeLambda(pair, t.run.gv_score_matrix);
  EXPECT_NEAR(lambda, 0.17758, 5e-6);
  // lambda is the root of sum p e^(lambda s) = 1: 4 e^(5l) + 4 e^(-3l) + 8 e^(-4l) = 16.
  EXPECT_NEAR(
      (4 * std::exp(5 * lambda) + 4 * std::exp(-3 * lambda) + 8 * std::exp(-4 * lambda)) / 16, 1.0,
      1e-8);
  const double K = vrim::computeK(pair, t.run.gv_score_matrix, lambda);
  EXPECT_NEAR(K, 0.1621, 5e-5);
  const int32_t thr = vrim::computeScoreThreshold(K, lambda, 1000000, 1000000, 10.0);
  EXPECT_EQ(thr, 132);
  // The threshold is the highest score whose E-value is still at least E.
  EXPECT_GE(vrim::computeEvalue(K, lambda, 1000000, 1000000, thr), 10.0);
  EXPECT_LT(vrim::computeEvalue(K, lambda, 1000000, 1000000, thr + 1), 10.0);
  // A smaller E-value asks for a higher score.
  EXPECT_GT(vrim::computeScoreThreshold(K, lambda, 1000000, 1000000, 0.001), thr);
}

TEST(KarlinTest, EvalueAndBitscoreFormulas) {
  const double ln2 = std::log(2.0);
  // E = n m K e^(-S lambda) = 8 * 4 * 0.5 * 2^-3.
  EXPECT_DOUBLE_EQ(vrim::computeEvalue(0.5, ln2, 4, 8, 3), 2.0);
  // bits = (S lambda - ln K) / ln 2 = S + 1 for K = 1/2, lambda = ln 2.
  EXPECT_DOUBLE_EQ(vrim::computeBitscore(0.5, ln2, 10), 11.0);
  // Large m and n do not overflow: they are multiplied as doubles.
  EXPECT_DOUBLE_EQ(vrim::computeEvalue(1.0, ln2, 2000000000, 2000000000, 0), 4e18);
}

TEST(KarlinTest, ThresholdOutsideIntRangeSaturates) {
  // lambda = 1e-9 (the smallest -L value): (ln(1e21) - ln 10) / 1e-9 is about 4.6e10.
  EXPECT_EQ(vrim::computeScoreThreshold(1e9, 1e-9, 1000000, 1000000, 10.0), INT32_MAX);
  EXPECT_EQ(vrim::computeScoreThreshold(1e-9, 1e-9, 1, 1, 1e9), INT32_MIN);
}

TEST(KarlinTest, TripletProbability) {
  EXPECT_EQ(vrim::computeTripletProbability(0, 0, 0), 1.0);
  EXPECT_DOUBLE_EQ(vrim::computeTripletProbability(1, 0, 0), 1.0 / 3.0);
  EXPECT_DOUBLE_EQ(vrim::computeTripletProbability(0, 0, 1), 1.0 / 3.0);
  EXPECT_DOUBLE_EQ(vrim::computeTripletProbability(1, 1, 1), 6.0 / 27.0);
  EXPECT_DOUBLE_EQ(vrim::computeTripletProbability(2, 1, 0), 3.0 / 27.0);
  // Exact values from N! / (c1! c2! c3!) / 3^N in rational arithmetic.
  EXPECT_NEAR(vrim::computeTripletProbability(60, 50, 40) / 0.0007478429656543876, 1.0, 1e-12);
  // N!/3^N alone overflows a double here; the probability does not.
  EXPECT_NEAR(vrim::computeTripletProbability(200, 200, 200) / 0.0013767916213181398, 1.0, 1e-9);
  EXPECT_NEAR(vrim::computeTripletProbability(100, 150, 90) / 3.868871668693981e-07, 1.0, 1e-9);
}

const char kLambdaError[] =
    "* Error : \"Lambda value cannot be computed : a common reason is a strong AT/GC sequence "
    "bias, so please fix it with the \\'-L\\' option, or change the scoring system with the "
    "\\'-C\\' parameter\" \n";

TEST(KarlinTest, LambdaFailures) {
  vrim_test::TestRun t;
  struct Case {
    const char* label;
    int32_t costs[4];
    double freq[8];
  };
  const Case cases[] = {
      // match 5, mismatches -1: the expected score is 4/16 * 5 - 12/16 = 0.5
      {"expected score not negative", {5, -1, -1, -1}, {.25, .25, .25, .25, .25, .25, .25, .25}},
      // -C 0: every score 0, expected score 0
      {"all zero", {0, 0, 0, 0}, {.25, .25, .25, .25, .25, .25, .25, .25}},
      // all A against all C: the only pair with a probability scores -4, so f never rises
      // to 1 although the expected score is negative
      {"no match possible", {5, -4, -3, -4}, {1, 0, 0, 0, 0, 1, 0, 0}},
      // every score negative
      {"all negative", {-1, -4, -3, -4}, {.25, .25, .25, .25, .25, .25, .25, .25}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const auto r = RunInChild([&] {
      alarm(20);  // a search that never ends shows up as SIGALRM
      for (int i = 0; i < 4; ++i) t.opt.gp_costs[i] = c.costs[i];
      t.Rebuild();
      double pair[4][4];
      vrim::computePairProbabilities(c.freq, pair);
      vrim::computeLambda(pair, t.run.gv_score_matrix);
    });
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, kLambdaError);
  }
}

TEST(KarlinTest, LambdaErrorStartsAFreshLineAfterDots) {
  vrim_test::TestRun t;
  const auto r = RunInChild([] {
    vrim_test::TestRun t;
    vrim::gv_progress_pending = 1;
    for (int i = 0; i < 4; ++i) t.opt.gp_costs[i] = 1;
    t.Rebuild();
    double pair[4][4];
    Uniform(pair);
    vrim::computeLambda(pair, t.run.gv_score_matrix);
  });
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, std::string("\n") + kLambdaError);
}

// Scores spanning 209,715 or more need 4,194,305 cells or more: K is refused.
TEST(KarlinTest, KRefusesTooWideScores) {
  vrim_test::TestRun t;
  auto run = [](int32_t high, int32_t low) {
    return RunInChild([=] {
      vrim_test::TestRun t;
      int32_t v[16];
      for (int i = 0; i < 16; ++i) v[i] = i % 5 == 0 ? high : low;
      vrim::ComputeScoreMatrix16(t.opt, v);
      t.Derive();
      double pair[4][4];
      Uniform(pair);
      const double K = vrim::computeK(pair, t.run.gv_score_matrix, 1e-5);
      std::printf("%d", std::isfinite(K) ? 1 : 0);
    });
  };
  const auto refused = run(200000, -9715);  // span 209,715
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.err,
            "* Error : \"compute K is not possible, because the scores given (-C parameter) are "
            "too large\" \n");
  const auto accepted = run(200000, -9714);  // span 209,714: 4,194,301 cells
  EXPECT_EQ(accepted.status, 0);
  EXPECT_EQ(accepted.err, "");
  EXPECT_EQ(accepted.out, "1");
}

// The whole set-up on the fixtures, as the run reports print it.
struct FixtureCase {
  const char* first;
  const char* second;
  int corrected;
  const char* lambda;
  const char* K;
  int32_t matrix[4][4];
};

TEST(KarlinTest, FixtureStatistics) {
  vrim_test::TestRun t;
  const FixtureCase cases[] = {
      {"lambda_virus.fa",
       nullptr,
       0,
       "0.177579",
       "0.162136",
       {{5, -4, -3, -4}, {-4, 5, -4, -3}, {-3, -4, 5, -4}, {-4, -3, -4, 5}}},
      {"pseudopig.fa",
       "pseudocat.fa",
       1,
       "0.226296",
       "0.201567",
       {{4, -4, -3, -5}, {-4, 5, -4, -3}, {-3, -4, 5, -4}, {-5, -3, -4, 4}}},
  };
  for (const FixtureCase& c : cases) {
    SCOPED_TRACE(c.first);
    DefaultMatrix(t);
    vrim::SeqData s1, s2;
    vrim::CreateData(std::string(VRIM_TEST_DATA) + "/" + c.first, s1);
    vrim::SeqData& second = c.second ? s2 : s1;
    if (c.second) vrim::CreateData(std::string(VRIM_TEST_DATA) + "/" + c.second, s2);
    vrim::computeBaseFrequencies(s1.nuc_count, second.nuc_count, t.run.gv_base_freq);
    vrim::computePairProbabilities(t.run.gv_base_freq, t.run.gv_pair_prob);
    EXPECT_EQ(vrim::correctMatrixComposition(t.run), c.corrected);
    for (int a = 0; a < 4; ++a)
      for (int b = 0; b < 4; ++b) EXPECT_EQ(t.run.gv_score_matrix[a][b], c.matrix[a][b]);
    const double lambda = vrim::computeLambda(t.run.gv_pair_prob, t.run.gv_score_matrix);
    const double K = vrim::computeK(t.run.gv_pair_prob, t.run.gv_score_matrix, lambda);
    EXPECT_EQ(G(lambda), c.lambda);
    EXPECT_EQ(G(K), c.K);
  }
  DefaultMatrix(t);
}

}  // namespace
