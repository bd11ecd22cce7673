// Rescaling of the nucleotide scores by how probable each letter pair is in the two files.
#include "stats/composition.h"

#include <cmath>
#include <cstdint>

#include "stats/karlin.h"

namespace vrim {

int correctMatrixComposition(RunContext& run) {
  // ln(1/16): the log probability of a pair under equal frequencies.
  constexpr double kL = -2.772588722239781;
  constexpr int kCase[2] = {0, 16};
  int changed = 0;
  for (int a = 0; a < 4; ++a) {
    for (int b = 0; b < 4; ++b) {
      const double lp = std::log(run.gv_pair_prob[a][b] + 0.01);
      const double factor = a == b ? std::fabs(lp / kL) : std::fabs(kL / lp);
      for (int rx : kCase) {
        for (int cy : kCase) {
          int32_t& entry = run.gv_score_matrix[a + rx][b + cy];
          const double scaled = entry * factor;
          const int32_t v = static_cast<int32_t>(a == b ? scaled + 0.5 : scaled - 0.5);
          if (v != entry) changed = 1;
          entry = v;
        }
      }
    }
  }
  // U and u score like the corrected T and t, in each of the four case blocks.
  constexpr int kT = 3, kU = 7;
  for (int rx : kCase) {
    for (int cy : kCase) {
      for (int b = 0; b < 4; ++b)
        run.gv_score_matrix[kU + rx][b + cy] = run.gv_score_matrix[kT + rx][b + cy];
      for (int a = 0; a < 4; ++a)
        run.gv_score_matrix[a + rx][kU + cy] = run.gv_score_matrix[a + rx][kT + cy];
      run.gv_score_matrix[kU + rx][kU + cy] = run.gv_score_matrix[kT + rx][kT + cy];
    }
  }
  return changed;
}

}  // namespace vrim
