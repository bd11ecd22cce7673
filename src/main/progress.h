// Progress bar of dots on the error stream.
#pragma once
#include <cstdint>
#include <vector>

#include "seed/feature.h"

namespace vrim {

// -r: 0 forward strand only, 1 reverse strand only, 2 both.
inline int32_t gp_reverse = 2;

// Dots of one strand's scan of each first-file chunk (all chunks processed).
inline std::vector<int32_t> dots;

// Width: 40 when both strands are processed, else 80.
int32_t ProgressBarWidth();
// Spreads the bar width over the chunks in proportion to their cumulated sizes.
std::vector<int32_t> ComputeDotsTable(int32_t nbchunks, const int32_t* chunksize);
// Writes the dots due at position pos of a scanned sequence of total letters.
void ProgressUpdate(int64_t pos, int64_t total, Feature* f);

}  // namespace vrim
