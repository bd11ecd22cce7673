// The substitution scores as bytes, for the vector kernels' byte-shuffle lookups.
#pragma once
#include <cstdint>
#include <cstring>

#include "base/simd.h"  // CpuHasAvx2, for the kernels that read these tables

namespace vrim {

// A copy of the score matrix with its byte tables. The tables are checked against the
// current matrix only on the letters a kernel will read: the block of codes below span.
struct ByteScores {
  int32_t source[32][32];
  alignas(32) int8_t by_first[32][32];   // [first-sequence letter][second-sequence letter]
  alignas(32) int8_t by_second[32][32];  // [second-sequence letter][first-sequence letter]
  bool fits4;                            // the scores among codes 0-3 fit a byte
  bool fits32;                           // all scores fit a byte
  int32_t absmax4;                       // the largest |score| among codes 0-3
  int32_t absmax32;                      // the largest |score| of all
  bool built = false;
};

// The tables rebuilt from matrix, or kept when they match it on the block of codes below span.
const ByteScores* RebuildByteScores(const int32_t (&matrix)[32][32], int span, ByteScores& cache);

// The tables of matrix for letters below span (4 or 32), rebuilt in cache when the matrix
// differs from its copy on that block; null when a score of the block does not fit a byte.
// Each strand's assembly state holds its own cache. The kernels ask for every extension and
// gap alignment, so the check of the nucleotides' block is inlined.
inline const ByteScores* ByteScoresFor(const int32_t (&matrix)[32][32], int span,
                                       ByteScores& cache) {
  if (span > 4 || !cache.built) return RebuildByteScores(matrix, span, cache);
  for (int a = 0; a < 4; ++a) {
    if (std::memcmp(cache.source[a], matrix[a], 4 * sizeof(int32_t)) != 0)
      return RebuildByteScores(matrix, span, cache);
  }
  return cache.fits4 ? &cache : nullptr;
}

}  // namespace vrim
