// The scoring every assembly test starts from: the default costs and matrix, delta 6 and a
// rho of 20 (so K = rho + delta + 1 = 27).
#pragma once
#include "sequence/score_matrix.h"
#include "stats/sensitivity.h"

namespace vrim_test {

inline void SetDefaultAssemblyScoring() {
  vrim::gp_costs[0] = 5, vrim::gp_costs[1] = -4, vrim::gp_costs[2] = -3, vrim::gp_costs[3] = -4;
  vrim::gp_gap_open = -16;
  vrim::gp_gap_extend = -4;
  vrim::ComputeScoreMatrix();
  vrim::gv_delta = 6;
  vrim::gv_rho = 20;
  vrim::gv_rho_delta_1 = vrim::gv_rho + vrim::gv_delta + 1;
}

}  // namespace vrim_test
