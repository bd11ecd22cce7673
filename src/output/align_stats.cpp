/*
 * Adds the alignment columns of an MA to its counters and to the trinucleotide tables.
 * compute_MA_stats runs walk_MA with a StatsWalk; for a flank or gap region the AlignCore first
 * recomputes the moves, which are then replayed into a StatsSink, while ungapped runs feed the
 * sink directly. One TriStates lasts for the whole walk, so a triple can span two pieces and the
 * result depends on visiting them in order.
 */
#include "output/align_stats.h"

#include "output/align_core.h"
#include "sequence/codes.h"

namespace vrim {

namespace {

// The low six bits hold the last three codes; the top six are a countdown that loses two bits per
// shift. From kTriReset, codes 1, 2, 3 give 0xf0000001, 0xc0000006 and 0x1b, so only the third
// leaves a usable index, 27.
inline uint32_t tri_shift(uint32_t state, uint32_t code) {
  return ((state << 2) | code) & 0xfc00003fu;
}
inline bool tri_complete(uint32_t state) {
  return (state & 0xffffffc0u) == 0;
}
// Code 7 counts as 3, so the two match each other, and 7 against 1 gives the XOR of 2 tested in
// pair() instead of 6.
inline uint32_t fold(uint8_t code) {
  uint32_t f = code & 15u;
  return f == 7u ? 3u : f;
}

// Counts each column of the alignment into the MA and the trinucleotide tables.
struct StatsSink {
  const uint8_t* L;
  const uint8_t* R;
  // A reference, because a new sink is built for each piece while the states must carry on.
  TriStates& st;
  MA* ma;
  const StatsWork& f;

  void pair(int32_t li, int32_t ri) {
    const uint8_t x = L[li];
    const uint8_t y = R[ri];
    const uint32_t fx = fold(x);
    const uint32_t fy = fold(y);
    const uint32_t nx = code_nucleotide[x];
    const uint32_t ny = code_nucleotide[y];
    if (fx == fy) {
      st.match = tri_shift(st.match, nx);
      if (tri_complete(st.match)) ++f.tri->tri_match[st.match];
    } else {
      ++ma->mut_L[li % 3];
      ++ma->mut_R[ri % 3];
      // A mismatch restarts only the match triple; those of L and R continue through it.
      st.match = kTriReset;
      if ((fx ^ fy) == 2u)
        ++ma->nb_ts;
      else
        ++ma->nb_tv;
    }
    st.L = tri_shift(st.L, nx);
    if (tri_complete(st.L)) ++f.tri->tri_L[st.L];
    st.R = tri_shift(st.R, ny);
    if (tri_complete(st.R)) ++f.tri->tri_R[st.R];
    // The upper bound rejects incomplete states, whose top bits are still set; the lower one
    // leaves out index 0, three zero codes.
    if (f.tri->count_pairs && st.L >= 1u && st.L <= 63u && st.R >= 1u && st.R <= 63u)
      ++f.tri->tri_pair[st.L][st.R];
  }
  void gap_L(int32_t, bool opening) {
    // st.L and st.R stay untouched, so their triples join the paired letters on either side of a
    // gap.
    st.match = kTriReset;
    ++ma->gap_cols;
    ++ma->gap_cols_L;
    if (opening) ++ma->gap_open_L;
  }
  void gap_R(int32_t, bool opening) {
    st.match = kTriReset;
    ++ma->gap_cols;
    ++ma->gap_cols_R;
    if (opening) ++ma->gap_open_R;
  }
};

const PieceNames kLeftNames{"left_alignment_SG_stats_Border()", "left_alignment_SG_stats_Border()"};
const PieceNames kGapNames{"alignment_SG_stats_Border()", "alignment_SG_stats_Border()"};
const PieceNames kRightNames{"right_alignment_SG_stats_Border()",
                             "right_alignment_SG_stats_Border()"};

struct StatsWalk {
  const uint8_t* L;
  const uint8_t* R;
  TriStates st;
  MA* ma;
  const StatsWork& f;
  void left(int32_t le, int32_t a, int32_t re, int32_t b) {
    left_alignment_SG_stats_Border(L, le, a, R, re, b, st, ma, f);
  }
  void tuple(int32_t ls, int32_t rs, int32_t z) { ungapped_stats(L, ls, R, rs, z, st, ma, f); }
  void gap(int32_t ls, int32_t a, int32_t rs, int32_t b) {
    alignment_SG_stats_Border(L, ls, a, R, rs, b, st, ma, f);
  }
  void right(int32_t ls, int32_t a, int32_t rs, int32_t b) {
    right_alignment_SG_stats_Border(L, ls, a, R, rs, b, st, ma, f);
  }
};

}  // namespace

int left_alignment_SG_stats_Border(const uint8_t* L, int32_t lend, int32_t a, const uint8_t* R,
                                   int32_t rend, int32_t b, TriStates& st, MA* ma,
                                   const StatsWork& f) {
  AlignCore& core = *f.core;
  core.align_left(L, lend, a, R, rend, b, kLeftNames);
  StatsSink sink{L, R, st, ma, f};
  // The moves run forward, so replay starts at the flank's beginning: lend 100 with a 4 starts at
  // 96.
  replay_moves(core.moves(), core.count(), lend - a, rend - b, sink, nullptr);
  return 0;
}

int alignment_SG_stats_Border(const uint8_t* L, int32_t ls, int32_t a, const uint8_t* R, int32_t rs,
                              int32_t b, TriStates& st, MA* ma, const StatsWork& f) {
  AlignCore& core = *f.core;
  // On failure nothing is counted and the states stay as the previous piece left them.
  if (!core.align_forward(L, ls, a, R, rs, b, false, kGapNames)) return 0;
  StatsSink sink{L, R, st, ma, f};
  replay_moves(core.moves(), core.count(), ls, rs, sink,
               "* Warning : \"alignment_SG_stats_Border() 3\"");
  return 0;
}

int right_alignment_SG_stats_Border(const uint8_t* L, int32_t ls, int32_t a, const uint8_t* R,
                                    int32_t rs, int32_t b, TriStates& st, MA* ma,
                                    const StatsWork& f) {
  AlignCore& core = *f.core;
  if (!core.align_forward(L, ls, a, R, rs, b, true, kRightNames)) return 0;
  StatsSink sink{L, R, st, ma, f};
  replay_moves(core.moves(), core.count(), ls, rs, sink,
               "* Warning : \"right_alignment_SG_stats_Border() 3\"");
  return 0;
}

int ungapped_stats(const uint8_t* L, int32_t ls, const uint8_t* R, int32_t rs, int32_t len,
                   TriStates& st, MA* ma, const StatsWork& f) {
  StatsSink sink{L, R, st, ma, f};
  for (int32_t k = 0; k < len; ++k) sink.pair(ls + k, rs + k);
  return 0;
}

int compute_MA_stats(const uint8_t* first, const uint8_t* second, MA* ma, TrinucTables& tri,
                     void* core) {
  // core must point to an AlignCore, since the cast is unchecked.
  const StatsWork f{static_cast<AlignCore*>(core), &tri};
  StatsWalk w{first, second, TriStates{}, ma, f};
  walk_MA(ma, w);
  return 0;
}

}  // namespace vrim
