// Sensitivity model: rho, delta and the bound on what the run can afford.
#include "stats/sensitivity.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <numeric>
#include <vector>

#include "child_run.h"
#include "test_run.h"

namespace {

using vrim_test::RunInChild;

struct Model {
  int32_t mutations, indels, alpha, weight;
};

void Set(vrim_test::TestRun& t, const Model& m) {
  t.opt.gp_mutations = m.mutations;
  t.opt.gp_indels = m.indels;
  t.opt.gp_alpha = m.alpha;
}

TEST(SensitivityTest, WorkedFigures) {
  vrim_test::TestRun t;
  struct Case {
    const char* label;
    Model model;
    int32_t rho, delta;
  };
  const Case cases[] = {
      {"defaults", {25, 8, 5, 18}, 135, 6},
      {"-m 10", {10, 8, 5, 18}, 36, 3},
      {"-a 1", {25, 8, 1, 18}, 204, 10},
      {"-i 0", {25, 0, 5, 18}, 135, 0},
      {"first seed of weight 16", {25, 8, 5, 16}, 97, 5},
      {"-m 0 gives k + 1", {0, 8, 5, 18}, 10, 2},  // D(-1..1) = 0.914, D(-2..2) = 0.991
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Set(t, c.model);
    vrim::ComputeSensitivity(t.opt, c.model.weight, t.run);
    EXPECT_EQ(t.run.gv_rho, c.rho);
    EXPECT_EQ(t.run.gv_delta, c.delta);
    EXPECT_EQ(t.run.gv_rho_delta_1, c.rho + c.delta + 1);
  }
}

TEST(SensitivityTest, IntPower) {
  EXPECT_EQ(vrim::int_power(2.0, 10), 1024.0);
  EXPECT_EQ(vrim::int_power(0.5, 3), 0.125);
  EXPECT_EQ(vrim::int_power(7.0, 0), 1.0);
  EXPECT_EQ(vrim::int_power(-3.0, 3), -27.0);
}

TEST(SensitivityTest, RandomWalk) {
  // One step: q/2, 1 - q, q/2.
  std::vector<double> d = vrim::randomwalk_probability_of_pos3(0.08, 1);
  ASSERT_EQ(d.size(), 3u);
  EXPECT_DOUBLE_EQ(d[0], 0.04);
  EXPECT_DOUBLE_EQ(d[1], 0.92);
  EXPECT_DOUBLE_EQ(d[2], 0.04);
  // Three steps by hand: (0.04 x^-1 + 0.92 + 0.04 x)^3.
  d = vrim::randomwalk_probability_of_pos3(0.08, 3);
  ASSERT_EQ(d.size(), 7u);
  const double a = 0.04, b = 0.92;
  const double expect[7] = {a * a * a,
                            3 * a * a * b,
                            3 * a * b * b + 3 * a * a * a,
                            b * b * b + 6 * a * a * b,
                            3 * a * b * b + 3 * a * a * a,
                            3 * a * a * b,
                            a * a * a};
  for (int k = 0; k < 7; ++k) EXPECT_NEAR(d[k], expect[k], 1e-15) << k;
  // A long walk stays a symmetric distribution.
  d = vrim::randomwalk_probability_of_pos3(0.08, 135);
  ASSERT_EQ(d.size(), 271u);
  EXPECT_NEAR(std::accumulate(d.begin(), d.end(), 0.0), 1.0, 1e-12);
  for (int k = 0; k < 135; ++k) EXPECT_NEAR(d[k], d[270 - k], 1e-15);
  // No indels: everything stays on the diagonal.
  d = vrim::randomwalk_probability_of_pos3(0.0, 5);
  EXPECT_EQ(d[5], 1.0);
  EXPECT_EQ(std::accumulate(d.begin(), d.end(), 0.0), 1.0);
}

TEST(SensitivityTest, Delta) {
  EXPECT_EQ(vrim::compute_delta(0.08, 0, 0.05), 0);
  EXPECT_EQ(vrim::compute_delta(0.08, 135, 0.05), 6);
  EXPECT_EQ(vrim::compute_delta(0.0, 135, 0.05), 0);
  // -i 100, one step: D(0) = 0, D(-1) + D(1) = 1, but no t below n = 1 exists.
  EXPECT_EQ(vrim::compute_delta(1.0, 1, 0.05), 1);
  EXPECT_EQ(vrim::compute_delta(1.0, 2, 0.05), 2);
}

// The model's distances are bounded so that set-up never stalls: a clear error, exit 1.
TEST(SensitivityTest, BoundStopsBeforeTheWork) {
  vrim_test::TestRun t;
  const auto r = RunInChild([] {
    vrim_test::TestRun t;
    alarm(20);
    Set(t, {90, 8, 5, 18});
    vrim::ComputeSensitivity(t.opt, 18, t.run);
  });
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "* Error : \"the sensitivity model gives a rho above 262144 for the mutation rate "
            "(90%), the tolerance (5%) and the weight of the first seed : please lower -m, "
            "raise -a or use a lighter first seed\" \n");
  // A heavy but affordable model still runs.
  const auto ok = RunInChild([] {
    vrim_test::TestRun t;
    alarm(60);
    Set(t, {65, 8, 5, 18});
    vrim::ComputeSensitivity(t.opt, 18, t.run);
    std::printf("%d %d", t.run.gv_rho > 135 ? 1 : 0, t.run.gv_delta > 6 ? 1 : 0);
  });
  EXPECT_EQ(ok.status, 0);
  EXPECT_EQ(ok.out, "1 1");
}

}  // namespace
