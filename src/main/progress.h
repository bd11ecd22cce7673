// Progress bar of dots on the error stream.
#pragma once
#include <cstdint>
#include <vector>

#include "seed/feature.h"

namespace vrim {

inline std::vector<int32_t> dots;

// Width: 40 when both strands are processed, else 80.
int32_t ProgressBarWidth();
std::vector<int32_t> ComputeDotsTable(int32_t nbchunks, const int32_t* chunksize);
void ProgressUpdate(int64_t pos, int64_t total, Feature* f);

}  // namespace vrim
