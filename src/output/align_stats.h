// Recomputation of an MA's gapped alignment, piece by piece, for its statistics.
#pragma once
#include <cstdint>

#include "assembly/ma.h"

namespace vrim {

// Accumulates the MA's thirteen counters and f's four trinucleotide tables (the caller
// clears both first). first and second are the texts the MA's coordinates index.
int compute_MA_stats(const uint8_t* first, const uint8_t* second, MA* ma, Feature* f);

}  // namespace vrim
