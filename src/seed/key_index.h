// Per-seed index of the key positions of one chunk.
#pragma once
#include <cstdint>
#include <vector>

#include "seed/feature.h"

namespace vrim {

// Widest seed key the index supports: the key tables hold 2^weight entries.
inline constexpr int32_t kMaxSeedWeight = 30;

// Builds the index of seed s over letters[0, length) into f's tables and returns the
// compressed position list in listcompress. The positions of key k are read from
// i = keycode_first[s][k] (none when negative) while i != keycode_first[s][k + 1] and
// listcompress[i] >= 0. Returns 0.
int CreateKeyList(const uint8_t* letters, int32_t length, int s, Feature* f,
                  std::vector<int32_t>& listcompress);

// Ascending int comparator used for the key and diagonal lists.
int CompareInts(const void* a, const void* b);

// Ends the run with an error when a seed of gp_motif is wider than kMaxSeedWeight bits, or
// when the key tables of the seeds for the given number of strands would not fit the
// machine's memory. Called once at set-up, before any key table is allocated.
void CheckSeedTableLimits(int strands = 1);

}  // namespace vrim
