// Local alignment kernels of assembly: ungapped segment scores, the cheap and the banded
// X-drop extensions, the banded global alignment of the gap between two tuples, and the
// trinucleotide entropy of a segment.
#include "assembly/kernels.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <new>
#include <vector>

#include "assembly/gap_band.h"
#include "assembly/quick_shifts.h"
#include "base/alloc.h"
#include "base/int_table.h"
#include "base/messages.h"
#include "sequence/codes.h"

namespace vrim {

namespace {

constexpr int32_t kInf = ALIGN_MINUS_INF;

// Band arrays for a band of w diagonals: four arrays of w + 2 cells (H current, H previous,
// G previous, G current), each with one minus-infinity guard cell at both ends so that the
// neighbours of the outermost diagonals read as minus infinity. They live in buffer01, which
// starts small and grows on demand up to kBuffer01Cells + 1 cells; a band too wide even for
// that (a gap alignment across a very large length difference) uses a separate buffer grown
// on demand, so the result never depends on the buffer size.
int32_t* BandCells(AssemblyState* f, int64_t w) {
  const size_t need = static_cast<size_t>(4 * (w + 2));
  if (f && f->buffer01.size() >= need) return f->buffer01.data();
  const size_t cap = static_cast<size_t>(kBuffer01Cells) + 1;
  if (f && need <= cap) {
    Allocate("feature->buffer01", "initialise_aligment()",
             [&] { f->buffer01.resize(std::min(cap, std::max(need, 2 * f->buffer01.size()))); });
    return f->buffer01.data();
  }
  std::vector<int32_t>& wide = f->wide;
  if (wide.size() < need) {
    Allocate("feature->buffer01", "initialise_aligment()", [&] { wide.assign(need, 0); });
  }
  return wide.data();
}

// The banded X-drop dynamic programme shared by the extensions and the gap alignment.
// Cells (x, y) are letters consumed from the anchor, x <= room1, y <= room2; a diagonal is
// d = y - x, the band runs over d in [dlo, dhi]. kDir = +1 reads rightward from the anchor
// (cell (x, y) pairs first[a1 + x - 1] with second[a2 + y - 1]); kDir = -1 reads leftward
// (first[a1 - x] with second[a2 - y]).
// A diagonal dies when H of two consecutive steps is below the rectangle's limit.
struct BandJob : BandRect {
  bool protect_anchor;  // extensions keep the anchor diagonal and stop when only it is left
  bool track_best;
  int32_t best = 0;
  int32_t best_x = 0;
  int32_t best_y = 0;
  bool improved = false;
  bool emptied = false;
  // After the run: H and G of the last step computed on diagonal `query_d`.
  int32_t query_d = 0;
  int32_t query_h = kInf;
  int32_t query_g = kInf;
};

template <int kDir>
void RunBand(const RunContext& run, BandJob& job, AssemblyState* f) {
  const int32_t(&gv_score_matrix)[32][32] = run.gv_score_matrix;
  const int32_t gp_gap_open = run.opt->gp_gap_open;
  const int32_t gp_gap_extend = run.opt->gp_gap_extend;
  const int64_t w = static_cast<int64_t>(job.dhi) - job.dlo + 1;
  const int64_t stride = w + 2;
  int32_t* base = BandCells(f, w);
  std::fill(base, base + 4 * stride, kInf);
  // Each array pointer is offset so that it is indexed by the diagonal itself; the guard
  // cells sit at dlo - 1 and dhi + 1.
  const int64_t shift = 1 - static_cast<int64_t>(job.dlo);
  int32_t* h_cur = base + shift;
  int32_t* h_prev = base + stride + shift;
  int32_t* g_prev = base + 2 * stride + shift;
  int32_t* g_cur = base + 3 * stride + shift;

  const int32_t open = gp_gap_open;
  const int32_t ext = gp_gap_extend;
  const bool self = job.first == job.second;
  // The diagonal on which a cell would pair a letter with itself.
  const int64_t self_d =
      kDir > 0 ? static_cast<int64_t>(job.a1) - job.a2 : static_cast<int64_t>(job.a2) - job.a1;

  // Step 0: the anchor, its row and its column.
  h_prev[0] = 0;
  for (int32_t d = 1; d <= job.dhi && d <= job.room2; ++d) g_prev[d] = open + (d - 1) * ext;
  for (int32_t d = -1; d >= job.dlo && -d <= job.room1; --d) g_prev[d] = open + (-d - 1) * ext;

  int32_t lo = job.dlo;
  int32_t hi = job.dhi;
  const int32_t steps = std::min(job.room1, job.room2);
  // Index of the letters of cell coordinate t >= 1 on each sequence.
  const int64_t from1 = kDir > 0 ? static_cast<int64_t>(job.a1) - 1 : job.a1;
  const int64_t from2 = kDir > 0 ? static_cast<int64_t>(job.a2) - 1 : job.a2;
  const int32_t limit = job.limit;

  for (int32_t t = 1; t <= steps; ++t) {
    // Diagonals whose cell of this step lies inside the rectangle.
    const int32_t in_lo = std::max(lo, t - job.room1);
    const int32_t in_hi = std::min(hi, job.room2 - t);
    for (int32_t d = lo; d < in_lo && d <= hi; ++d) h_cur[d] = g_cur[d] = kInf;
    for (int32_t d = std::max(in_hi + 1, lo); d <= hi; ++d) h_cur[d] = g_cur[d] = kInf;

    // H: the column arm (y = t, d < 0) and the row arm with the corner (x = t, d >= 0).
    if (in_lo < 0) {
      const int32_t l2 = job.second[from2 + kDir * t];
      const uint8_t* p1 = job.first + (from1 + kDir * t);  // letter x = t - d at p1[-kDir * d]
      for (int32_t d = in_lo, e = std::min(in_hi, -1); d <= e; ++d)
        h_cur[d] = gv_score_matrix[p1[-kDir * d]][l2] + std::max(h_prev[d], g_prev[d]);
    }
    if (in_hi >= 0) {
      const int32_t* row = gv_score_matrix[job.first[from1 + kDir * t]];
      const uint8_t* p2 = job.second + (from2 + kDir * t);  // letter y = t + d at p2[kDir * d]
      for (int32_t d = std::max(in_lo, 0); d <= in_hi; ++d)
        h_cur[d] = row[p2[kDir * d]] + std::max(h_prev[d], g_prev[d]);
    }
    if (self && self_d >= in_lo && self_d <= in_hi)
      h_cur[self_d] = kInf;  // never a letter with itself
    // Best in increasing order of the diagonal, so a tie goes to the lowest one.
    if (job.track_best) {
      for (int32_t d = in_lo; d <= in_hi; ++d) {
        if (h_cur[d] > job.best) {
          job.best = h_cur[d];
          job.best_x = d < 0 ? t - d : t;
          job.best_y = d < 0 ? t : t + d;
          job.improved = true;
        }
      }
    }
    // G from the corner outward along both arms.
    if (in_lo <= 0 && 0 <= in_hi) {
      g_cur[0] =
          std::max(std::max(h_prev[1], h_prev[-1]) + open, std::max(g_prev[1], g_prev[-1]) + ext);
    }
    for (int32_t d = std::max(in_lo, 1); d <= in_hi; ++d) {
      g_cur[d] = std::max(std::max(h_prev[d + 1], h_cur[d - 1]) + open,
                          std::max(g_prev[d + 1], g_cur[d - 1]) + ext);
    }
    for (int32_t d = std::min(in_hi, -1); d >= in_lo; --d) {
      g_cur[d] = std::max(std::max(h_cur[d + 1], h_prev[d - 1]) + open,
                          std::max(g_cur[d + 1], g_prev[d - 1]) + ext);
    }

    // X-drop pruning from both edges inward.
    auto dead = [&](int32_t d) { return h_cur[d] < limit && h_prev[d] < limit; };
    auto clear = [&](int32_t d) { h_cur[d] = h_prev[d] = g_prev[d] = g_cur[d] = kInf; };
    while (lo <= hi && !(job.protect_anchor && lo >= 0) && dead(lo)) clear(lo++);
    while (hi >= lo && !(job.protect_anchor && hi <= 0) && dead(hi)) clear(hi--);

    std::swap(h_cur, h_prev);
    std::swap(g_cur, g_prev);
    if (lo > hi) {
      job.emptied = true;
      return;
    }
    if (job.protect_anchor && lo == 0 && hi == 0) break;
  }
  // The last step's values are now the "previous" arrays.
  if (job.query_d >= job.dlo && job.query_d <= job.dhi) {
    job.query_h = h_prev[job.query_d];
    job.query_g = g_prev[job.query_d];
  }
}

// The gap alignment's programme: RunBand<1> without best tracking and without a protected
// diagonal, with H and G of each arm computed in one pass (G of a cell needs only the
// previous step and its inner neighbour on the same arm, carried in registers), corner
// first, then the row arm upward, then the column arm downward. Returns false when the band
// empties; otherwise *out = max(H, G) of the last step on diagonal q.
template <bool kSelf>
bool GapBand(const RunContext& run, const uint8_t* first, int32_t a1, int32_t room1,
             const uint8_t* second, int32_t a2, int32_t room2, int32_t dlo, int32_t dhi,
             int32_t limit, int32_t q, int32_t* out, AssemblyState* f) {
  const int32_t(&gv_score_matrix)[32][32] = run.gv_score_matrix;
  const int32_t gp_gap_open = run.opt->gp_gap_open;
  const int32_t gp_gap_extend = run.opt->gp_gap_extend;
  const int64_t w = static_cast<int64_t>(dhi) - dlo + 1;
  const int64_t stride = w + 2;
  int32_t* base = BandCells(f, w);
  std::fill(base, base + 4 * stride, kInf);
  const int64_t shift = 1 - static_cast<int64_t>(dlo);
  int32_t* hc = base + shift;
  int32_t* hp = base + stride + shift;
  int32_t* gp = base + 2 * stride + shift;
  int32_t* gc = base + 3 * stride + shift;

  const int32_t open = gp_gap_open;
  const int32_t ext = gp_gap_extend;
  const int64_t self_d = static_cast<int64_t>(a1) - a2;

  hp[0] = 0;
  for (int32_t d = 1; d <= dhi && d <= room2; ++d) gp[d] = open + (d - 1) * ext;
  for (int32_t d = -1; d >= dlo && -d <= room1; --d) gp[d] = open + (-d - 1) * ext;

  int32_t lo = dlo;
  int32_t hi = dhi;
  const int32_t steps = std::min(room1, room2);
  const int64_t from1 = static_cast<int64_t>(a1) - 1;
  const int64_t from2 = static_cast<int64_t>(a2) - 1;

  for (int32_t t = 1; t <= steps; ++t) {
    const int32_t in_lo = std::max(lo, t - room1);
    const int32_t in_hi = std::min(hi, room2 - t);
    for (int32_t d = lo; d < in_lo && d <= hi; ++d) hc[d] = gc[d] = kInf;
    for (int32_t d = std::max(in_hi + 1, lo); d <= hi; ++d) hc[d] = gc[d] = kInf;

    const int32_t l1 = first[from1 + t];
    const int32_t l2 = second[from2 + t];
    if (in_lo <= 0 && 0 <= in_hi) {
      int32_t h = gv_score_matrix[l1][l2] + std::max(hp[0], gp[0]);
      if (kSelf && self_d == 0) h = kInf;
      hc[0] = h;
      gc[0] = std::max(std::max(hp[1], hp[-1]) + open, std::max(gp[1], gp[-1]) + ext);
    }
    // Row arm (x = t, y = t + d): letter y at p2[d].
    {
      const int32_t* row = gv_score_matrix[l1];
      const uint8_t* p2 = second + (from2 + t);
      const int32_t start = std::max(in_lo, 1);
      int32_t hl = hc[start - 1];
      int32_t gl = gc[start - 1];
      for (int32_t d = start; d <= in_hi; ++d) {
        int32_t h = row[p2[d]] + std::max(hp[d], gp[d]);
        if (kSelf && d == self_d) h = kInf;
        const int32_t g = std::max(std::max(hp[d + 1], hl) + open, std::max(gp[d + 1], gl) + ext);
        hc[d] = h;
        gc[d] = g;
        hl = h;
        gl = g;
      }
    }
    // Column arm (y = t, x = t - d): letter x at p1[-d].
    {
      const uint8_t* p1 = first + (from1 + t);
      const int32_t start = std::min(in_hi, -1);
      int32_t hr = hc[start + 1];
      int32_t gr = gc[start + 1];
      for (int32_t d = start; d >= in_lo; --d) {
        int32_t h = gv_score_matrix[p1[-d]][l2] + std::max(hp[d], gp[d]);
        if (kSelf && d == self_d) h = kInf;
        const int32_t g = std::max(std::max(hr, hp[d - 1]) + open, std::max(gr, gp[d - 1]) + ext);
        hc[d] = h;
        gc[d] = g;
        hr = h;
        gr = g;
      }
    }

    // X-drop pruning from both edges inward.
    while (lo <= hi && hc[lo] < limit && hp[lo] < limit) {
      hc[lo] = hp[lo] = gp[lo] = gc[lo] = kInf;
      ++lo;
    }
    while (hi >= lo && hc[hi] < limit && hp[hi] < limit) {
      hc[hi] = hp[hi] = gp[hi] = gc[hi] = kInf;
      --hi;
    }
    std::swap(hc, hp);
    std::swap(gc, gp);
    if (lo > hi) return false;
  }
  *out = std::max(hp[q], gp[q]);
  return true;
}

}  // namespace

int32_t SegmentScore(const RunContext& run, const uint8_t* first, int32_t start1,
                     const uint8_t* second, int32_t start2, int32_t n) {
  const int32_t(&gv_score_matrix)[32][32] = run.gv_score_matrix;
  if (n <= 0) return 0;
  const uint8_t* a = first + start1;
  const uint8_t* b = second + start2;
  int32_t s0 = 0;
  int32_t s1 = 0;
  int32_t k = 0;
  for (; k + 1 < n; k += 2) {
    s0 += gv_score_matrix[b[k]][a[k]];
    s1 += gv_score_matrix[b[k + 1]][a[k + 1]];
  }
  if (k < n) s0 += gv_score_matrix[b[k]][a[k]];
  return s0 + s1;
}

bool GapBandPlain(const RunContext& run, const GapJob& job, int32_t* out, AssemblyState* f) {
  return job.first == job.second
             ? GapBand<true>(run, job.first, job.a1, job.room1, job.second, job.a2, job.room2,
                             job.dlo, job.dhi, job.limit, job.q, out, f)
             : GapBand<false>(run, job.first, job.a1, job.room1, job.second, job.a2, job.room2,
                              job.dlo, job.dhi, job.limit, job.q, out, f);
}

int32_t GapAlign(const RunContext& run, const uint8_t* first, int32_t start1, int32_t len1,
                 const uint8_t* second, int32_t start2, int32_t len2, int32_t allowance,
                 AssemblyState* f) {
  const int32_t gv_delta = run.gv_delta;
  const int32_t target = len2 - len1;
  const GapJob job{first,
                   start1,
                   len1,
                   second,
                   start2,
                   len2,
                   std::min(0, target) - (gv_delta + 1),
                   std::max(0, target) + gv_delta + 1,
                   -allowance,
                   target};
  int32_t v = 0;
  bool applied = false;
  bool live = GapBandVector(run, job, &v, &applied, f);
  if (!applied) live = GapBandPlain(run, job, &v, f);
  return live ? v : -allowance;
}

namespace {

// The best score of a cheap extension so far, the shift and letter count where it was
// found, and whether it beat the incoming best.
struct QuickState {
  int32_t b;
  int32_t s_best;
  int32_t k_best;
  bool improved;
};

// The score run i of shift s starts from: 0 for the first run, else the best score so far
// less the cost of a gap from the best one's shift.
inline int32_t RunStartScore(const RunContext& run, int32_t i, int32_t s, const QuickState& st) {
  if (i == 0) return 0;
  return st.b + run.opt->gp_gap_open + std::abs(s - st.s_best) * run.opt->gp_gap_extend;
}

// Run i of the end extension; true when it reached the end of the room (the extension then
// ends). A run after the first starts at the best letter so far, from the best score less
// the cost of a gap to its shift.
bool EndRun(const RunContext& run, const uint8_t* first, int32_t end1, const uint8_t* second,
            int32_t end2, int32_t L, int32_t X, int32_t i, QuickState& st) {
  const int32_t(&gv_score_matrix)[32][32] = run.gv_score_matrix;
  const int32_t s = ShiftOf(i);
  int32_t score = RunStartScore(run, i, s, st);
  int32_t k = i == 0 ? 0 : st.k_best;
  // A shift that pairs every letter with itself, or whose first pair would lie before the
  // start of the second sequence, ends its run at once.
  if (first == second && end2 + s == end1) return false;
  if (static_cast<int64_t>(end2) + s + k < 0) return false;
  const uint8_t* p1 = first + end1;
  const uint8_t* p2 = second + (end2 + s);
  for (;;) {
    score += gv_score_matrix[p1[k]][p2[k]];
    if (score < -X) return false;
    if (score > st.b) st = {score, s, k, true};
    if (++k == L) return true;
  }
}

// Run i of the begin extension, which resumes with the letter before the best one.
bool BeginRun(const RunContext& run, const uint8_t* first, int32_t begin1, const uint8_t* second,
              int32_t begin2, int32_t L, int32_t X, int32_t i, QuickState& st) {
  const int32_t(&gv_score_matrix)[32][32] = run.gv_score_matrix;
  const int32_t s = ShiftOf(i);
  int32_t score = RunStartScore(run, i, s, st);
  int32_t k = i == 0 ? 0 : st.k_best;
  if (first == second && begin2 - s == begin1) return false;
  for (;;) {
    if (++k >= L) return true;
    score += gv_score_matrix[first[begin1 - k]][second[begin2 - s - k]];
    if (score < -X) return false;
    if (score > st.b) st = {score, s, k, true};
  }
}

// Both cheap extensions: run 0, then the runs of the other shifts, from the first one that
// the vector test says can tell (or from 1). at1, at2: the end (kEnd) or the begin.
template <bool kEnd>
QuickState QuickRuns(bool vector, const RunContext& run, const uint8_t* first, int32_t at1,
                     const uint8_t* second, int32_t at2, int32_t room2, int32_t L, int32_t X,
                     int32_t best, AssemblyState* f) {
  auto run_shift = [&](int32_t i, QuickState& st) {
    if constexpr (kEnd)
      return EndRun(run, first, at1, second, at2, L, X, i, st);
    else
      return BeginRun(run, first, at1, second, at2, L, X, i, st);
  };
  QuickState st{best, 0, 0, false};
  bool done = run_shift(0, st);
  int32_t i = 1;
  if (!done && vector) {
    const int32_t self_shift = first == second ? (kEnd ? at1 - at2 : at2 - at1) : INT32_MAX;
    const QuickShiftJob job{first, at1, second, at2, room2, L, X, st.b, st.k_best, self_shift};
    const int32_t from =
        kEnd ? FirstTellingShiftEnd(run, job, f) : FirstTellingShiftBegin(run, job, f);
    if (from > 0) i = from;
  }
  for (; !done && i <= 2 * run.gv_delta; ++i) done = run_shift(i, st);
  return st;
}

}  // namespace

int ExtendEndQuickWith(bool vector, const RunContext& run, const uint8_t* first, int32_t end1,
                       int32_t room1, const uint8_t* second, int32_t end2, int32_t room2, int32_t X,
                       int32_t& best, int32_t& new_end1, int32_t& new_end2, AssemblyState* f) {
  const int32_t L = std::min(room1, room2) - run.gv_delta;
  if (L <= 0) return 0;
  const QuickState st =
      QuickRuns<true>(vector, run, first, end1, second, end2, room2, L, X, best, f);
  if (st.improved) {
    best = st.b;
    new_end1 = end1 + st.k_best + 1;
    new_end2 = end2 + st.s_best + st.k_best + 1;
  }
  return 0;
}

int ExtendBeginQuickWith(bool vector, const RunContext& run, const uint8_t* first, int32_t begin1,
                         int32_t room1, const uint8_t* second, int32_t begin2, int32_t room2,
                         int32_t X, int32_t& best, int32_t& new_begin1, int32_t& new_begin2,
                         AssemblyState* f) {
  const int32_t L = std::min(room1, room2) - run.gv_delta;
  if (L <= 0) return 0;
  const QuickState st =
      QuickRuns<false>(vector, run, first, begin1, second, begin2, room2, L, X, best, f);
  if (st.improved) {
    best = st.b;
    new_begin1 = begin1 - st.k_best;
    new_begin2 = begin2 - st.s_best - st.k_best;
  }
  return 0;
}

int ExtendEndQuick(const RunContext& run, const uint8_t* first, int32_t end1, int32_t room1,
                   const uint8_t* second, int32_t end2, int32_t room2, int32_t X, int32_t& best,
                   int32_t& new_end1, int32_t& new_end2, AssemblyState* f) {
  return ExtendEndQuickWith(true, run, first, end1, room1, second, end2, room2, X, best, new_end1,
                            new_end2, f);
}

int ExtendBeginQuick(const RunContext& run, const uint8_t* first, int32_t begin1, int32_t room1,
                     const uint8_t* second, int32_t begin2, int32_t room2, int32_t X, int32_t& best,
                     int32_t& new_begin1, int32_t& new_begin2, AssemblyState* f) {
  return ExtendBeginQuickWith(true, run, first, begin1, room1, second, begin2, room2, X, best,
                              new_begin1, new_begin2, f);
}

namespace {

// The band of an extension: 2 delta + 3 diagonals around the anchor's, pruned at -X, the
// anchor diagonal kept, the best cell tracked from the caller's best.
BandJob ExtensionJob(const RunContext& run, const uint8_t* first, int32_t a1, int32_t room1,
                     const uint8_t* second, int32_t a2, int32_t room2, int32_t X, int32_t best) {
  const int32_t gv_delta = run.gv_delta;
  BandJob job{};
  job.first = first;
  job.a1 = a1;
  job.room1 = room1;
  job.second = second;
  job.a2 = a2;
  job.room2 = room2;
  job.dlo = -(gv_delta + 1);
  job.dhi = gv_delta + 1;
  job.limit = -X;
  job.protect_anchor = true;
  job.track_best = true;
  job.best = best;
  return job;
}

}  // namespace

int ExtendEndBanded(const RunContext& run, const uint8_t* first, int32_t end1, int32_t room1,
                    const uint8_t* second, int32_t end2, int32_t room2, int32_t X, int32_t& best,
                    int32_t& new_end1, int32_t& new_end2, AssemblyState* f) {
  BandJob job = ExtensionJob(run, first, end1, room1, second, end2, room2, X, best);
  RunBand<1>(run, job, f);
  if (job.improved) {
    best = job.best;
    new_end1 = end1 + job.best_x;
    new_end2 = end2 + job.best_y;
  }
  return 0;
}

int ExtendBeginBanded(const RunContext& run, const uint8_t* first, int32_t begin1, int32_t room1,
                      const uint8_t* second, int32_t begin2, int32_t room2, int32_t X,
                      int32_t& best, int32_t& new_begin1, int32_t& new_begin2, AssemblyState* f) {
  BandJob job = ExtensionJob(run, first, begin1, room1, second, begin2, room2, X, best);
  RunBand<-1>(run, job, f);
  if (job.improved) {
    best = job.best;
    new_begin1 = begin1 - job.best_x;
    new_begin2 = begin2 - job.best_y;
  }
  return 0;
}

double TrinucEntropy(const uint8_t* letters, int32_t start, int32_t n) {
  if (n < 3) return 0.0;
  int32_t count[64] = {};
  const uint8_t* p = letters + start;
  uint32_t code = (code_nucleotide[p[0]] << 2) | code_nucleotide[p[1]];
  for (int32_t i = 2; i < n; ++i) {
    code = ((code << 2) | code_nucleotide[p[i]]) & 63u;
    ++count[code];
  }
  const double total = n - 2;
  double h = 0.0;
  for (int32_t c : count) {
    if (c == 0) continue;
    const double q = c / total;
    h -= q * std::log(q);
  }
  return h / 0.6931471805599453;
}

}  // namespace vrim
