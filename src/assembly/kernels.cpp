// Local alignment kernels of assembly: ungapped segment scores, the cheap and the banded
// X-drop extensions, the banded global alignment of the gap between two tuples, and the
// trinucleotide entropy of a segment.
#include "assembly/kernels.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>

#include <emmintrin.h>
#include <vector>

#include "sequence/codes.h"
#include "sequence/int_table.h"
#include "sequence/messages.h"
#include "sequence/score_matrix.h"
#include "stats/sensitivity.h"

namespace vrim {

namespace {

constexpr int32_t kInf = ALIGN_MINUS_INF;

// Band arrays for a band of w diagonals: four arrays of w + 2 cells (H current, H previous,
// G previous, G current), each with one minus-infinity guard cell at both ends so that the
// neighbours of the outermost diagonals read as minus infinity. They live in buffer01, which
// starts small and grows on demand up to kBuffer01Cells + 1 cells; a band too wide even for
// that (a gap alignment across a very large length difference) uses a separate buffer grown
// on demand, so the result never depends on the buffer size.
int32_t* BandCells(Feature* f, int64_t w) {
  const size_t need = static_cast<size_t>(4 * (w + 2));
  if (f && f->buffer01.size() >= need) return f->buffer01.data();
  const size_t cap = static_cast<size_t>(kBuffer01Cells) + 1;
  if (f && need <= cap) {
    try {
      f->buffer01.resize(std::min(cap, std::max(need, 2 * f->buffer01.size())));
    } catch (const std::bad_alloc&) {
      AllocationError("feature->buffer01", "initialise_aligment()");
    }
    return f->buffer01.data();
  }
  static std::vector<int32_t> wide;
  if (wide.size() < need) {
    try {
      wide.assign(need, 0);
    } catch (const std::bad_alloc&) {
      AllocationError("feature->buffer01", "initialise_aligment()");
    }
  }
  return wide.data();
}

// The banded X-drop dynamic programme shared by the extensions and the gap alignment.
// Cells (x, y) are letters consumed from the anchor, x <= room1, y <= room2; a diagonal is
// d = y - x, the band runs over d in [dlo, dhi]. kDir = +1 reads rightward from the anchor
// (cell (x, y) pairs first[a1 + x - 1] with second[a2 + y - 1]); kDir = -1 reads leftward
// (first[a1 - x] with second[a2 - y]).
struct BandJob {
  const uint8_t* first;
  int32_t a1;
  int32_t room1;
  const uint8_t* second;
  int32_t a2;
  int32_t room2;
  int32_t dlo;
  int32_t dhi;
  int32_t limit;        // a diagonal dies when H of two consecutive steps is below this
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
void RunBand(BandJob& job, Feature* f) {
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
bool GapBand(const uint8_t* first, int32_t a1, int32_t room1, const uint8_t* second, int32_t a2,
             int32_t room2, int32_t dlo, int32_t dhi, int32_t limit, int32_t q, int32_t* out,
             Feature* f) {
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

// The same programme on 16-bit lanes, one lane per diagonal (lane j is diagonal dlo + j),
// for bands of at most 8 * NV diagonals. It is exact under the conditions GapAlign checks
// before using it: no gap cost is positive, every pair score read lies within +/-kCap
// (checked as the scores are read; otherwise kFallback), and the real values, which lie
// within +/-(steps * kCap + (len1 + len2) * largest gap cost), stay within +/-kReal. Minus
// infinity is -32768 with saturating additions; a value derived from it gains at most
// steps * kCap <= kReal, so it stays below -32768 + kReal < -kIdent < -kReal and can never
// be mistaken for a real value, exactly as the 32-bit minus infinity. The X-drop limit is
// clamped to +/-kIdent, which leaves every comparison with a real value unchanged.
constexpr int32_t kCap = 16;
constexpr int32_t kReal = 12000;
constexpr int32_t kIdent = 16000;
enum BandResult { kEmptied, kDone, kFallback };

template <int NV>
struct Lanes {
  __m128i v[NV];
};

inline __m128i Blend(__m128i m, __m128i a, __m128i b) {
  return _mm_or_si128(_mm_and_si128(m, a), _mm_andnot_si128(m, b));
}

// Lane j takes lane j + 1 (the top lane takes minus infinity).
template <int NV>
inline Lanes<NV> FromHigher(const Lanes<NV>& x, __m128i neg) {
  Lanes<NV> r;
  for (int k = 0; k < NV; ++k) {
    const __m128i next = k + 1 < NV ? x.v[k + 1] : neg;
    r.v[k] = _mm_or_si128(_mm_srli_si128(x.v[k], 2), _mm_slli_si128(next, 14));
  }
  return r;
}

// Lane j takes lane j - 1 (lane 0 takes minus infinity).
template <int NV>
inline Lanes<NV> FromLower(const Lanes<NV>& x, __m128i neg) {
  Lanes<NV> r;
  for (int k = 0; k < NV; ++k) {
    const __m128i prev = k > 0 ? x.v[k - 1] : neg;
    r.v[k] = _mm_or_si128(_mm_slli_si128(x.v[k], 2), _mm_srli_si128(prev, 14));
  }
  return r;
}

// Lane j takes lane j - S (lanes below S take minus infinity).
template <int NV, int S>
inline Lanes<NV> ShiftUp(const Lanes<NV>& x, __m128i neg) {
  Lanes<NV> r;
  constexpr int kv = S / 8;
  constexpr int kb = 2 * (S % 8);
  for (int k = NV - 1; k >= 0; --k) {
    const __m128i cur = k - kv >= 0 ? x.v[k - kv] : neg;
    const __m128i prev = k - kv - 1 >= 0 ? x.v[k - kv - 1] : neg;
    if constexpr (kb == 0)
      r.v[k] = cur;
    else
      r.v[k] = _mm_or_si128(_mm_slli_si128(cur, kb), _mm_srli_si128(prev, 16 - kb));
  }
  return r;
}

// Lane j takes lane j + S (lanes from the top S take minus infinity).
template <int NV, int S>
inline Lanes<NV> ShiftDown(const Lanes<NV>& x, __m128i neg) {
  Lanes<NV> r;
  constexpr int kv = S / 8;
  constexpr int kb = 2 * (S % 8);
  for (int k = 0; k < NV; ++k) {
    const __m128i cur = k + kv < NV ? x.v[k + kv] : neg;
    const __m128i next = k + kv + 1 < NV ? x.v[k + kv + 1] : neg;
    if constexpr (kb == 0)
      r.v[k] = cur;
    else
      r.v[k] = _mm_or_si128(_mm_srli_si128(cur, kb), _mm_slli_si128(next, 16 - kb));
  }
  return r;
}

// up(j) = max over i <= j of up(i) + (j - i) * ext, and down likewise with i >= j.
template <int NV, int S>
inline void ScanArms(Lanes<NV>& up, Lanes<NV>& down, int32_t ext, __m128i neg) {
  if constexpr (S < 8 * NV) {
    const __m128i w = _mm_set1_epi16(static_cast<int16_t>(S * ext));
    const Lanes<NV> u = ShiftUp<NV, S>(up, neg);
    const Lanes<NV> d = ShiftDown<NV, S>(down, neg);
    for (int k = 0; k < NV; ++k) {
      up.v[k] = _mm_max_epi16(up.v[k], _mm_adds_epi16(u.v[k], w));
      down.v[k] = _mm_max_epi16(down.v[k], _mm_adds_epi16(d.v[k], w));
    }
    ScanArms<NV, 2 * S>(up, down, ext, neg);
  }
}

template <int NV, bool kSelf>
BandResult GapBand16(const uint8_t* first, int32_t a1, int32_t room1, const uint8_t* second,
                     int32_t a2, int32_t room2, int32_t dlo, int32_t dhi, int32_t limit,
                     int32_t q, int32_t* out) {
  constexpr int kL = 8 * NV;
  const int32_t w = dhi - dlo + 1;
  const int32_t open = gp_gap_open;
  const int32_t ext = gp_gap_extend;
  const int64_t self_d = static_cast<int64_t>(a1) - a2;
  const __m128i neg = _mm_set1_epi16(-32768);
  const __m128i vopen = _mm_set1_epi16(static_cast<int16_t>(open));
  const __m128i vext = _mm_set1_epi16(static_cast<int16_t>(ext));
  const __m128i vlimit =
      _mm_set1_epi16(static_cast<int16_t>(std::clamp(limit, -kIdent, kIdent)));

  alignas(16) int16_t buf[kL];
  alignas(16) int16_t sc[kL] = {};
  Lanes<NV> D, pos, negm, selfm, hp, gp;
  for (int j = 0; j < kL; ++j) buf[j] = static_cast<int16_t>(j < w ? dlo + j : 32767);
  for (int k = 0; k < NV; ++k) {
    D.v[k] = _mm_load_si128(reinterpret_cast<const __m128i*>(buf + 8 * k));
    pos.v[k] = _mm_cmpgt_epi16(D.v[k], _mm_setzero_si128());
    negm.v[k] = _mm_cmplt_epi16(D.v[k], _mm_setzero_si128());
    selfm.v[k] = _mm_setzero_si128();
    if (kSelf && self_d >= dlo && self_d <= dhi)
      selfm.v[k] = _mm_cmpeq_epi16(D.v[k], _mm_set1_epi16(static_cast<int16_t>(self_d)));
  }
  for (int j = 0; j < kL; ++j) buf[j] = j == -dlo ? 0 : -32768;
  for (int k = 0; k < NV; ++k)
    hp.v[k] = _mm_load_si128(reinterpret_cast<const __m128i*>(buf + 8 * k));
  for (int j = 0; j < kL; ++j) buf[j] = -32768;
  for (int32_t d = 1; d <= dhi && d <= room2; ++d)
    buf[d - dlo] = static_cast<int16_t>(open + (d - 1) * ext);
  for (int32_t d = -1; d >= dlo && -d <= room1; --d)
    buf[d - dlo] = static_cast<int16_t>(open + (-d - 1) * ext);
  for (int k = 0; k < NV; ++k)
    gp.v[k] = _mm_load_si128(reinterpret_cast<const __m128i*>(buf + 8 * k));

  int32_t lo = dlo;
  int32_t hi = dhi;
  const int32_t steps = std::min(room1, room2);
  const int64_t from1 = static_cast<int64_t>(a1) - 1;
  const int64_t from2 = static_cast<int64_t>(a2) - 1;

  for (int32_t t = 1; t <= steps; ++t) {
    const int32_t in_lo = std::max(lo, t - room1);
    const int32_t in_hi = std::min(hi, room2 - t);
    const int32_t l1 = first[from1 + t];
    const int32_t l2 = second[from2 + t];
    uint32_t wild = 0;
    {
      const uint8_t* p1 = first + (from1 + t);
      for (int32_t d = in_lo, e = std::min(in_hi, -1); d <= e; ++d) {
        const int32_t v = gv_score_matrix[p1[-d]][l2];
        wild |= static_cast<uint32_t>(v + kCap) > static_cast<uint32_t>(2 * kCap);
        sc[d - dlo] = static_cast<int16_t>(v);
      }
      const int32_t* row = gv_score_matrix[l1];
      const uint8_t* p2 = second + (from2 + t);
      for (int32_t d = std::max(in_lo, 0); d <= in_hi; ++d) {
        const int32_t v = row[p2[d]];
        wild |= static_cast<uint32_t>(v + kCap) > static_cast<uint32_t>(2 * kCap);
        sc[d - dlo] = static_cast<int16_t>(v);
      }
    }
    if (wild) return kFallback;

    const __m128i vin_lo = _mm_set1_epi16(static_cast<int16_t>(in_lo - 1));
    const __m128i vin_hi = _mm_set1_epi16(static_cast<int16_t>(in_hi + 1));
    Lanes<NV> valid, hc, a;
    for (int k = 0; k < NV; ++k) {
      valid.v[k] = _mm_and_si128(_mm_cmpgt_epi16(D.v[k], vin_lo), _mm_cmplt_epi16(D.v[k], vin_hi));
      const __m128i h = _mm_adds_epi16(
          _mm_load_si128(reinterpret_cast<const __m128i*>(sc + 8 * k)), _mm_max_epi16(hp.v[k], gp.v[k]));
      const __m128i hm = kSelf ? _mm_andnot_si128(selfm.v[k], valid.v[k]) : valid.v[k];
      hc.v[k] = Blend(hm, h, neg);
    }
    const Lanes<NV> hp_hi = FromHigher(hp, neg);
    const Lanes<NV> hp_lo = FromLower(hp, neg);
    const Lanes<NV> gp_hi = FromHigher(gp, neg);
    const Lanes<NV> gp_lo = FromLower(gp, neg);
    const Lanes<NV> hc_hi = FromHigher(hc, neg);
    const Lanes<NV> hc_lo = FromLower(hc, neg);
    for (int k = 0; k < NV; ++k) {
      const __m128i apos = _mm_max_epi16(_mm_adds_epi16(_mm_max_epi16(hp_hi.v[k], hc_lo.v[k]), vopen),
                                         _mm_adds_epi16(gp_hi.v[k], vext));
      const __m128i aneg = _mm_max_epi16(_mm_adds_epi16(_mm_max_epi16(hc_hi.v[k], hp_lo.v[k]), vopen),
                                         _mm_adds_epi16(gp_lo.v[k], vext));
      const __m128i azero =
          _mm_max_epi16(_mm_adds_epi16(_mm_max_epi16(hp_hi.v[k], hp_lo.v[k]), vopen),
                        _mm_adds_epi16(_mm_max_epi16(gp_hi.v[k], gp_lo.v[k]), vext));
      a.v[k] = Blend(valid.v[k], Blend(pos.v[k], apos, Blend(negm.v[k], aneg, azero)), neg);
    }
    // G along each arm: g(d) = max(a(d), g(inner neighbour) + ext), the corner being the
    // inner end of both arms: a max-plus prefix scan outward from the corner in log steps.
    Lanes<NV> up, down, g;
    for (int k = 0; k < NV; ++k) {
      up.v[k] = Blend(negm.v[k], neg, a.v[k]);
      down.v[k] = Blend(pos.v[k], neg, a.v[k]);
    }
    ScanArms<NV, 1>(up, down, ext, neg);
    for (int k = 0; k < NV; ++k)
      g.v[k] = Blend(valid.v[k], Blend(pos.v[k], up.v[k], Blend(negm.v[k], down.v[k], a.v[k])), neg);

    // X-drop pruning from both edges inward: the new edges are the outermost live lanes.
    uint64_t dead = 0;
    for (int k = 0; k < NV; ++k) {
      const __m128i dk = _mm_and_si128(_mm_cmplt_epi16(hc.v[k], vlimit), _mm_cmplt_epi16(hp.v[k], vlimit));
      dead |= static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(dk))) << (16 * k);
    }
    const int bot = 2 * (lo - dlo);
    const int top = 2 * (hi - dlo) + 1;
    const uint64_t range = (~uint64_t{0} >> (63 - top)) & (~uint64_t{0} << bot);
    const uint64_t alive = ~dead & range;
    if (alive == 0) return kEmptied;
    const int32_t nlo = dlo + __builtin_ctzll(alive) / 2;
    const int32_t nhi = dlo + (63 - __builtin_clzll(alive)) / 2;
    if (nlo != lo || nhi != hi) {
      lo = nlo;
      hi = nhi;
      const __m128i klo = _mm_set1_epi16(static_cast<int16_t>(lo - 1));
      const __m128i khi = _mm_set1_epi16(static_cast<int16_t>(hi + 1));
      for (int k = 0; k < NV; ++k) {
        const __m128i keep = _mm_and_si128(_mm_cmpgt_epi16(D.v[k], klo), _mm_cmplt_epi16(D.v[k], khi));
        hc.v[k] = Blend(keep, hc.v[k], neg);
        g.v[k] = Blend(keep, g.v[k], neg);
      }
    }
    hp = hc;
    gp = g;
  }
  for (int k = 0; k < NV; ++k)
    _mm_store_si128(reinterpret_cast<__m128i*>(buf + 8 * k), _mm_max_epi16(hp.v[k], gp.v[k]));
  const int32_t v = buf[q - dlo];
  *out = v < -kIdent ? kInf : v;
  return kDone;
}

template <bool kSelf>
BandResult GapBandShort(const uint8_t* first, int32_t a1, int32_t room1, const uint8_t* second,
                        int32_t a2, int32_t room2, int32_t dlo, int32_t dhi, int32_t limit,
                        int32_t q, int32_t* out) {
  switch ((dhi - dlo + 8) / 8) {
    case 1:
      return GapBand16<1, kSelf>(first, a1, room1, second, a2, room2, dlo, dhi, limit, q, out);
    case 2:
      return GapBand16<2, kSelf>(first, a1, room1, second, a2, room2, dlo, dhi, limit, q, out);
    case 3:
      return GapBand16<3, kSelf>(first, a1, room1, second, a2, room2, dlo, dhi, limit, q, out);
    case 4:
      return GapBand16<4, kSelf>(first, a1, room1, second, a2, room2, dlo, dhi, limit, q, out);
    default:
      return kFallback;
  }
}

}  // namespace

int32_t SegmentScore(const uint8_t* first, int32_t start1, const uint8_t* second, int32_t start2,
                     int32_t n) {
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

int32_t GapAlign(const uint8_t* first, int32_t start1, int32_t len1, const uint8_t* second,
                 int32_t start2, int32_t len2, int32_t allowance, Feature* f) {
  const int32_t target = len2 - len1;
  const int32_t dlo = std::min(0, target) - (gv_delta + 1);
  const int32_t dhi = std::max(0, target) + gv_delta + 1;
  int32_t v = 0;
  // The 16-bit lanes when the band and the value range allow it (see GapBand16).
  const int64_t steps = std::min(len1, len2);
  const int64_t gmax = std::max(-static_cast<int64_t>(gp_gap_open), -static_cast<int64_t>(gp_gap_extend));
  if (gp_gap_open <= 0 && gp_gap_extend <= 0 && gmax <= 1000 && static_cast<int64_t>(dhi) - dlo < 32 &&
      steps * kCap + (static_cast<int64_t>(len1) + len2) * gmax <= kReal) {
    const BandResult r =
        first == second
            ? GapBandShort<true>(first, start1, len1, second, start2, len2, dlo, dhi, -allowance,
                                 target, &v)
            : GapBandShort<false>(first, start1, len1, second, start2, len2, dlo, dhi,
                                  -allowance, target, &v);
    if (r == kDone) return v;
    if (r == kEmptied) return -allowance;
  }
  const bool live =
      first == second
          ? GapBand<true>(first, start1, len1, second, start2, len2, dlo, dhi, -allowance,
                          target, &v, f)
          : GapBand<false>(first, start1, len1, second, start2, len2, dlo, dhi, -allowance,
                           target, &v, f);
  return live ? v : -allowance;
}

int ExtendEndQuick(const uint8_t* first, int32_t end1, int32_t room1, const uint8_t* second,
                   int32_t end2, int32_t room2, int32_t X, int32_t& best, int32_t& new_end1,
                   int32_t& new_end2) {
  const int32_t L = std::min(room1, room2) - gv_delta;
  if (L <= 0) return 0;
  const bool self = first == second;
  const int32_t open = gp_gap_open;
  const int32_t ext = gp_gap_extend;
  int32_t b = best;
  int32_t s_best = 0;
  int32_t k_best = 0;
  // Shifts 0, +1, -1, +2, -2, ..., +delta, -delta.
  for (int32_t i = 0; i <= 2 * gv_delta; ++i) {
    const int32_t s = (i & 1) ? (i + 1) / 2 : -(i / 2);
    int32_t score;
    int32_t k;
    if (i == 0) {
      score = 0;
      k = 0;
    } else {
      score = b + open + std::abs(s - s_best) * ext;
      k = k_best;
    }
    // A shift that pairs every letter with itself, or whose first pair would lie before the
    // start of the second sequence, ends its run at once.
    if (self && end2 + s == end1) continue;
    if (static_cast<int64_t>(end2) + s + k < 0) continue;
    const uint8_t* p1 = first + end1;
    const uint8_t* p2 = second + (end2 + s);
    for (;;) {
      score += gv_score_matrix[p1[k]][p2[k]];
      if (score < -X) break;
      if (score > b) {
        b = score;
        best = score;
        new_end1 = end1 + k + 1;
        new_end2 = end2 + s + k + 1;
        s_best = s;
        k_best = k;
      }
      if (++k == L) return 0;  // the run reached the end of the room
    }
  }
  return 0;
}

int ExtendBeginQuick(const uint8_t* first, int32_t begin1, int32_t room1, const uint8_t* second,
                     int32_t begin2, int32_t room2, int32_t X, int32_t& best, int32_t& new_begin1,
                     int32_t& new_begin2) {
  const int32_t L = std::min(room1, room2) - gv_delta;
  if (L <= 0) return 0;
  const bool self = first == second;
  const int32_t open = gp_gap_open;
  const int32_t ext = gp_gap_extend;
  int32_t b = best;
  int32_t s_best = 0;
  int32_t k_best = 0;  // letters consumed up to the best letter
  for (int32_t i = 0; i <= 2 * gv_delta; ++i) {
    const int32_t s = (i & 1) ? (i + 1) / 2 : -(i / 2);
    int32_t score;
    int32_t k;
    if (i == 0) {
      score = 0;
      k = 0;
    } else {
      score = b + open + std::abs(s - s_best) * ext;
      k = k_best;  // the run resumes with the letter before the best one
    }
    if (self && begin2 - s == begin1) continue;
    for (;;) {
      if (++k >= L) return 0;  // the run reached the end of the room
      score += gv_score_matrix[first[begin1 - k]][second[begin2 - s - k]];
      if (score < -X) break;
      if (score > b) {
        b = score;
        best = score;
        new_begin1 = begin1 - k;
        new_begin2 = begin2 - s - k;
        s_best = s;
        k_best = k;
      }
    }
  }
  return 0;
}

int ExtendEndBanded(const uint8_t* first, int32_t end1, int32_t room1, const uint8_t* second,
                    int32_t end2, int32_t room2, int32_t X, int32_t& best, int32_t& new_end1,
                    int32_t& new_end2, Feature* f) {
  BandJob job{};
  job.first = first;
  job.a1 = end1;
  job.room1 = room1;
  job.second = second;
  job.a2 = end2;
  job.room2 = room2;
  job.dlo = -(gv_delta + 1);
  job.dhi = gv_delta + 1;
  job.limit = -X;
  job.protect_anchor = true;
  job.track_best = true;
  job.best = best;
  RunBand<1>(job, f);
  if (job.improved) {
    best = job.best;
    new_end1 = end1 + job.best_x;
    new_end2 = end2 + job.best_y;
  }
  return 0;
}

int ExtendBeginBanded(const uint8_t* first, int32_t begin1, int32_t room1, const uint8_t* second,
                      int32_t begin2, int32_t room2, int32_t X, int32_t& best, int32_t& new_begin1,
                      int32_t& new_begin2, Feature* f) {
  BandJob job{};
  job.first = first;
  job.a1 = begin1;
  job.room1 = room1;
  job.second = second;
  job.a2 = begin2;
  job.room2 = room2;
  job.dlo = -(gv_delta + 1);
  job.dhi = gv_delta + 1;
  job.limit = -X;
  job.protect_anchor = true;
  job.track_best = true;
  job.best = best;
  RunBand<-1>(job, f);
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
