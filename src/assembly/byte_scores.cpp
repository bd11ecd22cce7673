// Byte tables of the score matrix, kept per strand and checked on the block a kernel reads.
#include "assembly/byte_scores.h"

#include <algorithm>
#include <cstring>

namespace vrim {

namespace {

using Matrix = int32_t[32][32];

// For span 4 only the first four scores of the first four rows are compared, 64 bytes instead of
// 4096, so a change elsewhere goes unnoticed until a call with a larger span.
bool SameBlock(const ByteScores& t, const Matrix& gv_score_matrix, int span) {
  if (span > 4) return std::memcmp(t.source, gv_score_matrix, sizeof t.source) == 0;
  for (int a = 0; a < 4; ++a) {
    if (std::memcmp(t.source[a], gv_score_matrix[a], 4 * sizeof(int32_t)) != 0) return false;
  }
  return true;
}

void Rebuild(ByteScores& t, const Matrix& gv_score_matrix) {
  std::memcpy(t.source, gv_score_matrix, sizeof t.source);
  t.fits4 = t.fits32 = true;
  t.absmax4 = t.absmax32 = 0;
  for (int a = 0; a < 32; ++a) {
    for (int b = 0; b < 32; ++b) {
      const int32_t v = gv_score_matrix[a][b];
      const int32_t size = v < 0 ? -v : v;
      t.absmax32 = std::max(t.absmax32, size);
      if (a < 4 && b < 4) t.absmax4 = std::max(t.absmax4, size);
      // A score of 200 at [5][2] clears fits32 alone, so kernels limited to codes 0-3 keep their
      // tables. The cast below cannot hold it, which is why callers depend on the flags.
      if (v < -128 || v > 127) {
        t.fits32 = false;
        if (a < 4 && b < 4) t.fits4 = false;
      }
      t.by_first[a][b] = static_cast<int8_t>(v);
      t.by_second[b][a] = static_cast<int8_t>(v);
    }
  }
  t.built = true;
}

}  // namespace

const ByteScores* RebuildByteScores(const int32_t (&matrix)[32][32], int span, ByteScores& t) {
  // built is tested first because source has no values to compare before the first Rebuild.
  if (!t.built || !SameBlock(t, matrix, span)) Rebuild(t, matrix);
  return (span <= 4 ? t.fits4 : t.fits32) ? &t : nullptr;
}

}  // namespace vrim
