// The distances of the sensitivity model: rho along a diagonal, delta across diagonals.
#pragma once
#include <cstdint>
#include <vector>

#include "base/options.h"
#include "sequence/run_context.h"

namespace vrim {

double int_power(double x, int32_t e);
// rho: the first length L whose probability of holding a run of k matches reaches
// 1 - alpha; kRhoBeyondBound when that length would pass what the run can afford.
inline constexpr int32_t kRhoBeyondBound = -1;
int32_t waiting_time_distrib_2(double p, int32_t k, double alpha);
// Distribution of the walk after n steps: 2n + 1 entries, entry n + d for position d.
std::vector<double> randomwalk_probability_of_pos3(double q, int32_t n);
int32_t compute_delta(double q, int32_t n, double alpha);

// Checks that the model's loops and arrays fit before any work is done (clear error, exit
// 1 otherwise), then sets run's gv_rho, gv_delta and gv_rho_delta_1 from the parameters and
// the weight of seed 0.
void ComputeSensitivity(const Options& opt, int32_t seed0_weight, RunContext& run);

}  // namespace vrim
