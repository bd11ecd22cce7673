// Per-seed index of the key positions of one chunk.
#pragma once
#include <cstdint>
#include <vector>

#include "seed/feature.h"

namespace vrim {

// Builds the index of seed s over letters[0, length) into f's tables and returns the
// compressed position list in listcompress (read with KeyRange / the reading rule).
int CreateKeyList(const uint8_t* letters, int32_t length, int s, Feature* f,
                  std::vector<int32_t>& listcompress);

// Ascending int comparator used for the key and diagonal lists.
int CompareInts(const void* a, const void* b);

}  // namespace vrim
