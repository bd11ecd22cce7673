// Rescaling of the nucleotide scores by the pair probabilities of the two files.
#pragma once

namespace vrim {

// Returns 1 when at least one corrected entry changed.
int correctMatrixComposition();

}  // namespace vrim
