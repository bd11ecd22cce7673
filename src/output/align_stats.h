// Recomputation of an MA's gapped alignment, piece by piece, for its statistics.
#pragma once
#include <cstdint>

#include "assembly/ma.h"
#include "output/align_core.h"
#include "post/filter.h"

namespace vrim {

// Accumulates the MA's thirteen counters and the four trinucleotide tables tri (the caller
// clears both first), recomputing the pieces with core, an AlignCore (the filter's
// statistics hook). first and second are the texts the MA's coordinates index.
int compute_MA_stats(const uint8_t* first, const uint8_t* second, MA* ma, TrinucTables& tri,
                     void* core);

// The tables a piece is counted into and the aligner that recomputes it.
struct StatsWork {
  AlignCore* core;
  TrinucTables* tri;
};

// Trinucleotide states carried across the pieces of one MA.
inline constexpr uint32_t kTriReset = 0xfc000000u;
struct TriStates {
  uint32_t L = kTriReset;
  uint32_t R = kTriReset;
  uint32_t match = kTriReset;
};

// The pieces of the walk, exposed for the tests.
int left_alignment_SG_stats_Border(const uint8_t* L, int32_t lend, int32_t a, const uint8_t* R,
                                   int32_t rend, int32_t b, TriStates& st, MA* ma,
                                   const StatsWork& f);
int alignment_SG_stats_Border(const uint8_t* L, int32_t ls, int32_t a, const uint8_t* R, int32_t rs,
                              int32_t b, TriStates& st, MA* ma, const StatsWork& f);
int right_alignment_SG_stats_Border(const uint8_t* L, int32_t ls, int32_t a, const uint8_t* R,
                                    int32_t rs, int32_t b, TriStates& st, MA* ma,
                                    const StatsWork& f);
int ungapped_stats(const uint8_t* L, int32_t ls, const uint8_t* R, int32_t rs, int32_t len,
                   TriStates& st, MA* ma, const StatsWork& f);

}  // namespace vrim
