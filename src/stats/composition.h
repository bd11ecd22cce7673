// Rescaling of the nucleotide scores by the pair probabilities of the two files.
#pragma once

#include "sequence/run_context.h"

namespace vrim {

// Rescales run's gv_score_matrix by its gv_pair_prob. Returns 1 when at least one corrected
// entry changed.
int correctMatrixComposition(RunContext& run);

}  // namespace vrim
