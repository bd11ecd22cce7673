// The background statistics that set-up derives from the two inputs' counts; a run profile
// must hold exactly these figures for its counts.
#pragma once
#include <cstdint>

namespace vrim {

// From the nucleotide and trinucleotide counts of the first and the second input: the base
// frequencies (an input without a nucleotide counts as even), the pair probabilities and
// the trinucleotide background.
void ComputeBackgrounds(const int32_t nuc1[4], const int32_t nuc2[4], const int32_t tri1[64],
                        const int32_t tri2[64], double base_freq[8], double pair_prob[4][4],
                        double trinuc_prob[64][64]);

}  // namespace vrim
