// The distances of the sensitivity model: rho along a diagonal, delta across diagonals.
#pragma once
#include <cstdint>
#include <vector>

namespace vrim {

// -m, -i, -a (percent)
inline int32_t gp_mutations = 25;
inline int32_t gp_indels = 8;
inline int32_t gp_alpha = 5;

inline int32_t gv_rho = 0;
inline int32_t gv_delta = 0;
inline int32_t gv_rho_delta_1 = 0;

double int_power(double x, int32_t e);
int32_t waiting_time_distrib_2(double p, int32_t k, double alpha);
// Distribution of the walk after n steps: 2n + 1 entries, entry n + d for position d.
std::vector<double> randomwalk_probability_of_pos3(double q, int32_t n);
int32_t compute_delta(double q, int32_t n, double alpha);

// Checks that the model's loops and arrays fit before any work is done (clear error, exit
// 1 otherwise), then sets gv_rho, gv_delta and gv_rho_delta_1 from the parameters and the
// weight of seed 0.
void ComputeSensitivity(int32_t seed0_weight);

}  // namespace vrim
