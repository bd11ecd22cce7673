#include "main/backgrounds.h"

#include <algorithm>

#include "post/filter.h"
#include "stats/karlin.h"

namespace vrim {

void ComputeBackgrounds(const int32_t nuc1[4], const int32_t nuc2[4], const int32_t tri1[64],
                        const int32_t tri2[64], double base_freq[8], double pair_prob[4][4],
                        double trinuc_prob[64][64]) {
  computeTrinucleotideBackground(tri1, tri2, trinuc_prob);
  // The frequencies are taken from copies: an empty count is replaced by an even one.
  int32_t first[4], second[4];
  std::copy(nuc1, nuc1 + 4, first);
  std::copy(nuc2, nuc2 + 4, second);
  computeBaseFrequencies(first, second, base_freq);
  computePairProbabilities(base_freq, pair_prob);
}

}  // namespace vrim
