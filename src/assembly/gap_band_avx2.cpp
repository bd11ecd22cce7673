// The gap alignment's banded programme on 16-bit lanes (AVX2, chosen at run time; where
// base/simd.h leaves VRIM_SIMD_AVX2 at 0, GapBandVector applies to no job).
//
// A step t of the plain form computes the cells whose smaller coordinate is t: the row arm
// (x = t, y = t + d, d >= 0) and the column arm (y = t, x = t - d, d <= 0), which meet at the
// corner d = 0. Here each arm is one row of 16 lanes, lane i holding diagonal d = i (row arm)
// or d = -i (column arm), so that both arms read their letters forward and have the same
// neighbour pattern: H of a lane needs H and G of the same lane one step back, G needs the
// outer lane (i + 1) one step back and the inner lane (i - 1) of this step. Lanes 0-7 of both
// arms sit in one register (row arm in the low half) and lanes 8-15 in a second, so that one
// per-half byte shift moves both arms at once.
//
// Within a step, G of lane i is max(X[i], G[i - 1] + ext), where X[i] collects everything
// else (the outer lane's H + open and G + ext one step back, the inner lane's H + open of
// this step); so G[i] = max over j <= i of X[j] + (i - j) ext. G is kept less i ext (Gy[i] =
// G[i] - i ext), where that is a plain running maximum of Xy[j] = X[j] - j ext, computed for
// all lanes at once in two rounds (the maximum of four lanes 0-3 apart, then of four 0-12
// apart), with the same integers as the plain form's serial loop since max and + commute. The
// corner takes X from both arms: the better one is spread over every lane of both arms and
// joins the running maximum in its last round.
//
// A step's critical path runs from G of the last step through H, the inner lane's H and the
// running maximum to G; the band's edges (which lanes died) take their own, longer path
// through the general registers and the cap tables, and are needed only one step later. So
// the lanes are not cleared when they leave the band: a lane outside the live band may hold
// any value, and every read across lanes (the outer lane one step back, the inner lane, the
// running maximum) is capped by the live lanes of the step it reads, while H is capped only
// by the rectangle, which does not depend on the data. The edges are found among the lanes
// of the last band only.
//
// Equality with the plain form rests on three facts. (1) Every cell that the plain form
// keeps (inside the band's live diagonals and the rectangle) has a real value, the score of
// some path from the anchor, so |value| <= (room1 + room2) * the largest cost; the job is
// taken only when that stays below 15000, and the lanes hold such values (and Gy, within 1000
// of G) exactly. (2) Cells that the plain form sets to minus infinity inside the band (beyond
// the rectangle, the self diagonal) are -32768 here, and so is every read of a lane outside
// the live band; anything derived from them in a step (-32768 plus at most one letter score
// or a few gap costs, saturating) stays below -20000, below the clamped limit and below every
// real value, as the plain form's values derived from ALIGN_MINUS_INF do. (3) The limit is
// clamped to [-20000, 20000], which changes no comparison with a real value.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "assembly/avx2_lookup.h"
#include "assembly/byte_scores.h"
#include "assembly/gap_band.h"
#include "base/int_table.h"
#include "base/simd.h"

namespace vrim {

#if VRIM_SIMD_AVX2

namespace {

constexpr int32_t kLanes = 16;
constexpr int32_t kMaxRoom = 2048;
constexpr int32_t kRealBound = 15000;   // |real value| below this
constexpr int32_t kLimitClamp = 20000;  // derived minus infinity below -this

// Lanes 0-7 (lo) and 8-15 (hi) of both arms: the row arm in the low 128 bits, the column
// arm in the high 128 bits.
struct Arms {
  __m256i lo;
  __m256i hi;
};

// Lane i takes lane i - k (k in 1..4); lanes below k take neg.
template <int k>
VRIM_AVX2 inline Arms Up(Arms v, __m256i neg) {
  return {_mm256_alignr_epi8(v.lo, neg, 16 - 2 * k), _mm256_alignr_epi8(v.hi, v.lo, 16 - 2 * k)};
}
// Lane i takes lane i + 1; lane 15 takes neg.
VRIM_AVX2 inline Arms Down1(Arms v, __m256i neg) {
  return {_mm256_alignr_epi8(v.hi, v.lo, 2), _mm256_alignr_epi8(neg, v.hi, 2)};
}
VRIM_AVX2 inline Arms Max(Arms a, Arms b) {
  return {_mm256_max_epi16(a.lo, b.lo), _mm256_max_epi16(a.hi, b.hi)};
}
VRIM_AVX2 inline Arms Add(Arms a, Arms b) {
  return {_mm256_adds_epi16(a.lo, b.lo), _mm256_adds_epi16(a.hi, b.hi)};
}
VRIM_AVX2 inline Arms Add(Arms a, __m256i c) {
  return {_mm256_adds_epi16(a.lo, c), _mm256_adds_epi16(a.hi, c)};
}
VRIM_AVX2 inline Arms Sub(Arms a, Arms b) {
  return {_mm256_subs_epi16(a.lo, b.lo), _mm256_subs_epi16(a.hi, b.hi)};
}
// Lanes are kept or set to minus infinity by a cap: 32767 on kept lanes, -32768 elsewhere.
VRIM_AVX2 inline Arms Keep(Arms v, Arms cap) {
  return {_mm256_min_epi16(v.lo, cap.lo), _mm256_min_epi16(v.hi, cap.hi)};
}

// Caps of the lanes whose diagonal is at least (kCapFrom) or at most (kCapTo) d, for d in
// [-15, 15] at index d + 15, in the order of the registers: lanes 0-7 of the row arm
// (diagonals 0..7) and of the column arm (0..-7), then lanes 8-15 of both (8..15, -8..-15).
// The bits tables hold the same lanes as the dead-lane mask: one bit a lane, the row arm's
// lanes 0-15 in bits 0-15, the column arm's in bits 16-31.
struct CapTable {
  alignas(32) int16_t from[31][2 * kLanes];
  alignas(32) int16_t to[31][2 * kLanes];
  uint32_t from_bits[31];
  uint32_t to_bits[31];
};
constexpr CapTable MakeCaps() {
  CapTable c{};
  for (int32_t d = -15; d <= 15; ++d) {
    for (int32_t w = 0; w < 2 * kLanes; ++w) {
      const int32_t lane = (w & 7) + (w >= kLanes ? 8 : 0);
      const int32_t diag = (w & 8) ? -lane : lane;
      c.from[d + 15][w] = diag >= d ? INT16_MAX : INT16_MIN;
      c.to[d + 15][w] = diag <= d ? INT16_MAX : INT16_MIN;
    }
    for (int32_t lane = 0; lane < kLanes; ++lane) {
      const uint32_t row = uint32_t{1} << lane;
      const uint32_t col = row << 16;
      if (lane >= d) c.from_bits[d + 15] |= row;
      if (-lane >= d) c.from_bits[d + 15] |= col;
      if (lane <= d) c.to_bits[d + 15] |= row;
      if (-lane <= d) c.to_bits[d + 15] |= col;
    }
  }
  return c;
}
constexpr CapTable kCaps = MakeCaps();

// The cap of the lanes of diagonals [lo, hi] (each within [-15, 15]).
VRIM_AVX2 inline Arms RangeCap(int32_t lo, int32_t hi) {
  const __m256i* f = reinterpret_cast<const __m256i*>(kCaps.from[lo + 15]);
  const __m256i* t = reinterpret_cast<const __m256i*>(kCaps.to[hi + 15]);
  return {_mm256_min_epi16(_mm256_load_si256(f), _mm256_load_si256(t)),
          _mm256_min_epi16(_mm256_load_si256(f + 1), _mm256_load_si256(t + 1))};
}
// The lane bits of diagonals [lo, hi].
inline uint32_t RangeBits(int32_t lo, int32_t hi) {
  return kCaps.from_bits[lo + 15] & kCaps.to_bits[hi + 15];
}

// Both arms to [row, column arm][lane] arrays.
VRIM_AVX2 inline void Store(const Arms& v, int16_t (*to)[kLanes]) {
  _mm_store_si128(reinterpret_cast<__m128i*>(to[0]), _mm256_castsi256_si128(v.lo));
  _mm_store_si128(reinterpret_cast<__m128i*>(to[1]), _mm256_extracti128_si256(v.lo, 1));
  _mm_store_si128(reinterpret_cast<__m128i*>(to[0] + 8), _mm256_castsi256_si128(v.hi));
  _mm_store_si128(reinterpret_cast<__m128i*>(to[1] + 8), _mm256_extracti128_si256(v.hi, 1));
}

// The constants and the state of one band.
struct Band {
  const GapJob* job;
  const uint8_t* l1;
  const uint8_t* l2;
  const ByteScores* bs;
  __m256i neg, limit, ext2;
  Arms lane_ext;   // i ext on lane i
  Arms open_lane;  // open - i ext on lane i: H + open of a neighbour, as Gy of lane i
  Arms not_self;   // cap of the lanes off the self diagonal
  Arms hp, gy;     // H and Gy of the last step (exact on its live lanes)
  Arms live;       // cap of the live lanes of the last step: the band and the rectangle
  uint32_t band_bits;
  int32_t lo, hi;  // the band after the last step
};

// One step t; false when the band empties. kNarrow: every live diagonal lies within 7 of the
// anchor's, so lanes 8-15 hold minus infinity and are left alone. kOpen: the rectangle holds
// all 31 diagonals at this step and the last (t <= min(room1, room2) - 15), so that it caps
// nothing beyond the self diagonal and the cells to compute are the live ones of the last step.
template <bool kWide, bool kNarrow, bool kOpen>
VRIM_AVX2 inline __attribute__((always_inline)) bool Step(Band& b, int32_t t) {
  const GapJob& job = *b.job;
  const __m256i neg = b.neg;
  // The rectangle's diagonals at this step: [t - room1, room2 - t], which holds the corner.
  const int32_t rect_lo = kOpen ? -15 : std::max(t - job.room1, -15);
  const int32_t rect_hi = kOpen ? 15 : std::min(job.room2 - t, 15);
  const Arms rect = kOpen ? b.not_self : Keep(RangeCap(rect_lo, rect_hi), b.not_self);
  // The cells of this step that the plain form computes: the band and the rectangle. Reads
  // of the outer lane one step back need it live then; reads of the inner lane, live now.
  const Arms valid = kOpen ? b.live : RangeCap(std::max(b.lo, rect_lo), std::min(b.hi, rect_hi));
  // Letter scores: the row arm pairs first[t] with second[t + i], the column arm
  // first[t + i] with second[t] (cell coordinates from 1, buffers from 0).
  const __m128i row_letters = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b.l2 + t - 1));
  const __m128i col_letters = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b.l1 + t - 1));
  const __m128i rs = Lookup<kWide>(b.bs->by_first[b.l1[t - 1]], row_letters);
  const __m128i cs = Lookup<kWide>(b.bs->by_second[b.l2[t - 1]], col_letters);
  Arms h, gy;
  if constexpr (kNarrow) {
    const __m256i score = _mm256_cvtepi8_epi16(_mm_unpacklo_epi64(rs, cs));
    const __m256i score_g = _mm256_adds_epi16(score, b.lane_ext.lo);
    h.lo = _mm256_min_epi16(
        _mm256_max_epi16(_mm256_adds_epi16(b.hp.lo, score), _mm256_adds_epi16(b.gy.lo, score_g)),
        rect.lo);
    const __m256i out_cap = _mm256_min_epi16(valid.lo, _mm256_alignr_epi8(neg, b.live.lo, 2));
    const __m256i in_cap = _mm256_min_epi16(valid.lo, _mm256_alignr_epi8(valid.lo, neg, 14));
    // Xy: the outer lane one step back and the inner lane of this step.
    __m256i outer =
        _mm256_max_epi16(_mm256_adds_epi16(_mm256_alignr_epi8(neg, b.hp.lo, 2), b.open_lane.lo),
                         _mm256_adds_epi16(_mm256_alignr_epi8(neg, b.gy.lo, 2), b.ext2));
    outer = _mm256_min_epi16(outer, out_cap);
    const __m256i inner = _mm256_min_epi16(
        _mm256_adds_epi16(_mm256_alignr_epi8(h.lo, neg, 14), b.open_lane.lo), in_cap);
    const __m256i x = _mm256_max_epi16(outer, inner);
    // The corner's X from both arms, on every lane.
    const __m256i corner = _mm256_broadcastw_epi16(_mm256_castsi256_si128(
        _mm256_max_epi16(outer, _mm256_permute2x128_si256(outer, outer, 0x01))));
    const __m256i z = _mm256_max_epi16(
        _mm256_max_epi16(x, _mm256_alignr_epi8(x, neg, 14)),
        _mm256_max_epi16(_mm256_alignr_epi8(x, neg, 12), _mm256_alignr_epi8(x, neg, 10)));
    gy.lo = _mm256_max_epi16(_mm256_max_epi16(z, corner), _mm256_alignr_epi8(z, neg, 8));
    h.hi = gy.hi = neg;
  } else {
    const Arms score{_mm256_cvtepi8_epi16(_mm_unpacklo_epi64(rs, cs)),
                     _mm256_cvtepi8_epi16(_mm_unpackhi_epi64(rs, cs))};
    h = Keep(Max(Add(b.hp, score), Add(b.gy, Add(score, b.lane_ext))), rect);
    const Arms out_cap = Keep(valid, Down1(b.live, neg));
    const Arms in_cap = Keep(valid, Up<1>(valid, neg));
    Arms outer = Max(Add(Down1(b.hp, neg), b.open_lane), Add(Down1(b.gy, neg), b.ext2));
    outer = Keep(outer, out_cap);
    const Arms inner = Keep(Add(Up<1>(h, neg), b.open_lane), in_cap);
    const Arms x = Max(outer, inner);
    const __m256i corner = _mm256_broadcastw_epi16(_mm256_castsi256_si128(
        _mm256_max_epi16(outer.lo, _mm256_permute2x128_si256(outer.lo, outer.lo, 0x01))));
    const Arms z = Max(Max(x, Up<1>(x, neg)), Max(Up<2>(x, neg), Up<3>(x, neg)));
    // The maximum of z 0, 4, 8 and 12 lanes back, and the corner's.
    const __m256i low = _mm256_max_epi16(z.lo, corner);
    gy.lo = _mm256_max_epi16(low, _mm256_alignr_epi8(z.lo, neg, 8));
    gy.hi = _mm256_max_epi16(_mm256_max_epi16(z.hi, _mm256_alignr_epi8(z.hi, z.lo, 8)),
                             _mm256_max_epi16(low, _mm256_alignr_epi8(z.lo, neg, 8)));
  }

  // X-drop: a diagonal dies when H of this step and of the last one are below the limit;
  // the band shrinks from both edges to the outermost live diagonals.
  const __m256i dead_lo =
      _mm256_and_si256(_mm256_cmpgt_epi16(b.limit, h.lo), _mm256_cmpgt_epi16(b.limit, b.hp.lo));
  const __m256i dead_hi = kNarrow ? _mm256_set1_epi16(-1)
                                  : _mm256_and_si256(_mm256_cmpgt_epi16(b.limit, h.hi),
                                                     _mm256_cmpgt_epi16(b.limit, b.hp.hi));
  // One bit a lane: the row arm's lanes 0-15, then the column arm's.
  const uint32_t dead =
      static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_packs_epi16(dead_lo, dead_hi)));
  const uint32_t live = ~dead & b.band_bits;
  if (live == 0) return false;
  const uint32_t live_row = live & 0xffffu;
  const int32_t top = 31 - __builtin_clz(live);
  const int32_t bottom = __builtin_ctz(live);
  const int32_t lo = (live >> 16) ? 16 - top : bottom;
  const int32_t hi = live_row ? 31 - __builtin_clz(live_row) : 16 - bottom;
  b.lo = lo, b.hi = hi;
  b.band_bits = RangeBits(lo, hi);
  b.live = RangeCap(std::max(lo, rect_lo), std::min(hi, rect_hi));
  b.hp = h;
  b.gy = gy;
  return true;
}

template <bool kWide>
VRIM_AVX2 bool Run(const RunContext& run, const GapJob& job, const uint8_t* l1, const uint8_t* l2,
                   const ByteScores& bs, int32_t* out) {
  Band b;
  b.job = &job, b.l1 = l1, b.l2 = l2, b.bs = &bs;
  const int16_t open = static_cast<int16_t>(run.opt->gp_gap_open);
  const int16_t ext = static_cast<int16_t>(run.opt->gp_gap_extend);
  b.neg = _mm256_set1_epi16(INT16_MIN);
  b.ext2 = _mm256_set1_epi16(static_cast<int16_t>(2 * ext));
  b.limit =
      _mm256_set1_epi16(static_cast<int16_t>(std::clamp(job.limit, -kLimitClamp, kLimitClamp)));
  const __m256i idx = _mm256_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7, 0, 1, 2, 3, 4, 5, 6, 7);
  const __m256i ext_v = _mm256_set1_epi16(ext);
  b.lane_ext = {_mm256_mullo_epi16(idx, ext_v),
                _mm256_mullo_epi16(_mm256_add_epi16(idx, _mm256_set1_epi16(8)), ext_v)};
  b.open_lane = Sub(Arms{_mm256_set1_epi16(open), _mm256_set1_epi16(open)}, b.lane_ext);

  // Step 0: the anchor (H 0), its row and its column (G = open + (d - 1) ext, so Gy = open -
  // ext) as far as the band and the rectangle reach, built in the registers.
  constexpr int16_t kMin = INT16_MIN, kMax = INT16_MAX;
  const __m256i open_ext = _mm256_set1_epi16(static_cast<int16_t>(open - ext));
  const Arms step0 = RangeCap(std::max(job.dlo, -job.room1), std::min(job.dhi, job.room2));
  const Arms off_corner = {_mm256_setr_epi16(kMin, kMax, kMax, kMax, kMax, kMax, kMax, kMax, kMin,
                                             kMax, kMax, kMax, kMax, kMax, kMax, kMax),
                           _mm256_set1_epi16(kMax)};
  b.hp = {_mm256_setr_epi16(0, kMin, kMin, kMin, kMin, kMin, kMin, kMin, 0, kMin, kMin, kMin, kMin,
                            kMin, kMin, kMin),
          b.neg};
  b.gy = Keep(Keep(Arms{open_ext, open_ext}, step0), off_corner);

  // The diagonal that pairs a letter with itself in a self comparison.
  const int64_t self_d = static_cast<int64_t>(job.a1) - job.a2;
  const __m256i all = _mm256_set1_epi16(INT16_MAX);
  b.not_self = {all, all};
  if (job.first == job.second && self_d >= -15 && self_d <= 15) {
    const int32_t s = static_cast<int32_t>(self_d);
    const Arms on = RangeCap(s, s);  // its complement swaps 32767 and -32768
    const __m256i ones = _mm256_set1_epi16(-1);
    b.not_self = {_mm256_xor_si256(on.lo, ones), _mm256_xor_si256(on.hi, ones)};
  }

  b.lo = job.dlo;
  b.hi = job.dhi;
  b.band_bits = RangeBits(b.lo, b.hi);
  b.live = RangeCap(std::max(b.lo, -std::min(job.room1, 15)), std::min(b.hi, job.room2));
  const int32_t steps = std::min(job.room1, job.room2);
  const int32_t open_steps = steps - 15;  // the steps whose rectangle is open (kOpen)
  int32_t t = 1;
  for (; t <= steps && (b.lo < -7 || b.hi > 7); ++t) {
    if (!(t <= open_steps ? Step<kWide, false, true>(b, t) : Step<kWide, false, false>(b, t)))
      return false;
  }
  for (; t <= open_steps; ++t) {
    if (!Step<kWide, true, true>(b, t)) return false;
  }
  for (; t <= steps; ++t) {
    if (!Step<kWide, true, false>(b, t)) return false;
  }
  if (job.q < b.lo || job.q > b.hi) {
    *out = ALIGN_MINUS_INF;
    return true;
  }
  alignas(32) int16_t hv[2][kLanes];  // [row, column arm][lane]
  alignas(32) int16_t gv[2][kLanes];
  Store(b.hp, hv);
  Store(b.gy, gv);
  const int arm = job.q >= 0 ? 0 : 1;
  const int lane = job.q >= 0 ? job.q : -job.q;
  const int32_t v = std::max<int32_t>(hv[arm][lane], gv[arm][lane] + lane * ext);
  *out = v < -kLimitClamp ? ALIGN_MINUS_INF : v;
  return true;
}

// The bits set in any of n letters followed by 32 zero bytes.
VRIM_AVX2 uint8_t LettersOr(const uint8_t* letters, int32_t n) {
  __m256i acc = _mm256_setzero_si256();
  for (int32_t i = 0; i < n; i += 32)
    acc = _mm256_or_si256(acc, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(letters + i)));
  __m128i v = _mm_or_si128(_mm256_castsi256_si128(acc), _mm256_extracti128_si256(acc, 1));
  v = _mm_or_si128(v, _mm_srli_si128(v, 8));
  v = _mm_or_si128(v, _mm_srli_si128(v, 4));
  v = _mm_or_si128(v, _mm_srli_si128(v, 2));
  v = _mm_or_si128(v, _mm_srli_si128(v, 1));
  return static_cast<uint8_t>(_mm_cvtsi128_si32(v));
}

}  // namespace

bool GapBandVector(const RunContext& run, const GapJob& job, int32_t* out, bool* applied,
                   AssemblyState* f) {
  const int32_t gv_score_absmax = run.opt->gv_score_absmax;
  const int32_t gp_gap_open = run.opt->gp_gap_open;
  const int32_t gp_gap_extend = run.opt->gp_gap_extend;
  *applied = false;
  if (!CpuHasAvx2() || job.dlo < -15 || job.dhi > 15 || job.room1 < 0 || job.room2 < 0 ||
      job.room1 > kMaxRoom || job.room2 > kMaxRoom)
    return false;
  const int32_t cost = std::max({gv_score_absmax, std::abs(gp_gap_open), std::abs(gp_gap_extend)});
  if (static_cast<int64_t>(job.room1 + job.room2 + 2) * cost >= kRealBound ||
      15 * std::abs(gp_gap_extend) > 1000)
    return false;
  // The letters of both rectangles, padded so that the 16-letter loads stay inside.
  uint8_t l1[kMaxRoom + 2 * kLanes];
  uint8_t l2[kMaxRoom + 2 * kLanes];
  std::memcpy(l1, job.first + job.a1, job.room1);
  std::memcpy(l2, job.second + job.a2, job.room2);
  std::memset(l1 + job.room1, 0, 2 * kLanes);
  std::memset(l2 + job.room2, 0, 2 * kLanes);
  const uint8_t any = LettersOr(l1, job.room1) | LettersOr(l2, job.room2);
  if (any >= 32) return false;
  const ByteScores* bs = ByteScoresFor(run.gv_score_matrix, any < 4 ? 4 : 32, f->byte_scores);
  if (!bs) return false;
  // The matrix in use may score beyond the command line's largest cost (the composition
  // correction rescales it), so the bound above is checked on its own scores as well.
  const int32_t used = any < 4 ? bs->absmax4 : bs->absmax32;
  if (static_cast<int64_t>(job.room1 + job.room2 + 2) * used >= kRealBound) return false;
  *applied = true;
  return any >= 16 ? Run<true>(run, job, l1, l2, *bs, out) : Run<false>(run, job, l1, l2, *bs, out);
}

#else  // no AVX2 kernels in this build: every job goes to the plain form

bool GapBandVector(const RunContext&, const GapJob&, int32_t*, bool* applied, AssemblyState*) {
  *applied = false;
  return false;
}

#endif  // VRIM_SIMD_AVX2

}  // namespace vrim
