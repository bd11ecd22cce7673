// Progress bar of dots on the error stream.
#pragma once
#include <cstdint>
#include <vector>

#include "base/options.h"

namespace vrim {

// Width: 40 when both strands are processed, else 80.
int32_t ProgressBarWidth(const Options& opt);
// Spreads the bar width over the chunks in proportion to their cumulated sizes.
std::vector<int32_t> ComputeDotsTable(const Options& opt, int32_t nbchunks,
                                      const int32_t* chunksize);

// The progress of one strand's scan of one first-file chunk.
struct StrandProgress {
  const Options* opt = nullptr;
  const std::vector<int32_t>* dots = nullptr;  // the run's table of ComputeDotsTable
  int32_t chunk1_index = 0;
  int32_t dots_done = 0;
};

// Writes the dots due at position pos of a scanned sequence of total letters.
void ProgressUpdate(int64_t pos, int64_t total, StrandProgress& p);

}  // namespace vrim
