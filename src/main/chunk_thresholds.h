// The score thresholds a first-file chunk's search starts from.
#pragma once
#include <algorithm>
#include <cstdint>

#include "main/run_state.h"
#include "stats/karlin.h"
#include "stats/search_space.h"

namespace vrim {

struct ChunkThresholds {
  int32_t ungapped;
  int32_t gapped;
};

// Chunk c gives m and the whole second file gives n, so the figures can differ between chunks. An
// -E of 0.001 still gives the ungapped threshold for 10; from 10 upwards both thresholds come from
// the same E-value.
inline ChunkThresholds ChunkThresholdsOf(const DriverContext& d, int32_t c) {
  const RunContext& run = d.run;
  const int32_t m = SearchSpaceM(run, run.gv_seq1->chunksize[c], run.gv_seq1->size);
  const int32_t n = SearchSpaceN(run, run.gv_seq2->size);
  return {computeScoreThreshold(run.gp_K, run.gp_lambda, m, n, std::max(d.opt.gp_evalue, 10.0)),
          computeScoreThreshold(run.gp_K, run.gp_lambda, m, n, d.opt.gp_evalue)};
}

}  // namespace vrim
