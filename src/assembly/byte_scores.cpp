// Byte tables of the score matrix, kept per thread and checked on the block a kernel reads.
#include "assembly/byte_scores.h"

#include <cstring>

#include "sequence/score_matrix.h"

namespace vrim {

namespace {

bool SameBlock(const ByteScores& t, int span) {
  if (span > 4) return std::memcmp(t.source, gv_score_matrix, sizeof t.source) == 0;
  for (int a = 0; a < 4; ++a) {
    if (std::memcmp(t.source[a], gv_score_matrix[a], 4 * sizeof(int32_t)) != 0) return false;
  }
  return true;
}

void Rebuild(ByteScores& t) {
  std::memcpy(t.source, gv_score_matrix, sizeof t.source);
  t.fits4 = t.fits32 = true;
  for (int a = 0; a < 32; ++a) {
    for (int b = 0; b < 32; ++b) {
      const int32_t v = gv_score_matrix[a][b];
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

const ByteScores* ByteScoresFor(int span) {
  thread_local ByteScores t;
  if (!t.built || !SameBlock(t, span)) Rebuild(t);
  return (span <= 4 ? t.fits4 : t.fits32) ? &t : nullptr;
}

bool CpuHasAvx2() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}

}  // namespace vrim
