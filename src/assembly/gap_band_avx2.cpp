// The gap alignment's banded programme on 16-bit lanes (AVX2, chosen at run time).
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
// this step); so G[i] = max over j <= i of X[j] + (i - j) ext, a running maximum that four
// shift-and-max rounds (1, 2, 4, 8 lanes) compute for all lanes at once, with the same
// integers as the plain form's serial loop since max and + commute.
//
// Equality with the plain form rests on three facts. (1) Every cell that the plain form
// keeps (inside the band's live diagonals and the rectangle) has a real value, the score of
// some path from the anchor, so |value| <= (room1 + room2) * the largest cost; the job is
// taken only when that stays below 15000, and the lanes hold such values exactly. (2) Cells
// that the plain form sets to minus infinity are -32768 here; anything derived from them in
// a step (-32768 plus at most one letter score or a few gap costs, saturating) stays below
// -20000, below the clamped limit and below every real value, as the plain form's values
// derived from ALIGN_MINUS_INF do, and the masks reset them after each step. (3) The limit is
// clamped to [-20000, 20000], which changes no comparison with a real value.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "assembly/avx2_lookup.h"
#include "assembly/byte_scores.h"
#include "assembly/gap_band.h"
#include "base/int_table.h"

namespace vrim {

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

// Lane i takes lane i - k (k in 1, 2, 4, 8); lanes below k take neg.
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
struct CapTable {
  alignas(32) int16_t from[31][2 * kLanes];
  alignas(32) int16_t to[31][2 * kLanes];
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

// Lane masks (two bits per lane, lanes 0-15) of each arm from the byte masks of both halves.
struct ArmBits {
  uint32_t row;
  uint32_t col;
};
inline ArmBits Split(uint32_t lo, uint32_t hi) {
  return {(lo & 0xffffu) | (hi << 16), (lo >> 16) | (hi & 0xffff0000u)};
}

// Both arms from / to [row, column arm][lane] arrays.
VRIM_AVX2 inline Arms Load(const int16_t (*from)[kLanes]) {
  auto part = [](const int16_t* p) { return _mm_load_si128(reinterpret_cast<const __m128i*>(p)); };
  return {_mm256_set_m128i(part(from[1]), part(from[0])),
          _mm256_set_m128i(part(from[1] + 8), part(from[0] + 8))};
}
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
  __m256i neg, open, ext, limit;
  Arms lane_ext;  // i * ext on lane i
  Arms not_self;  // cap of the lanes off the self diagonal
  Arms hp, gp;    // H and G of the last step
  int32_t lo, hi;
};

// One step t; false when the band empties. kNarrow: every live diagonal lies within 7 of the
// anchor's, so lanes 8-15 hold minus infinity and are left alone.
template <bool kWide, bool kNarrow>
VRIM_AVX2 inline __attribute__((always_inline)) bool Step(Band& b, int32_t t) {
  const GapJob& job = *b.job;
  // The live diagonals whose cell of this step lies inside the rectangle (an empty range
  // gives an all-minus-infinity cap). The caps come from tables: no branch on the edges.
  const int32_t in_lo = std::max(b.lo, t - job.room1);
  const int32_t in_hi = std::min(b.hi, job.room2 - t);
  const Arms valid = RangeCap(in_lo, std::max(in_hi, -15));
  const Arms valid_h = Keep(valid, b.not_self);
  const __m256i neg = b.neg;
  // Letter scores: the row arm pairs first[t] with second[t + i], the column arm
  // first[t + i] with second[t] (cell coordinates from 1, buffers from 0).
  const __m128i row_letters = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b.l2 + t - 1));
  const __m128i col_letters = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b.l1 + t - 1));
  const __m128i rs = Lookup<kWide>(b.bs->by_first[b.l1[t - 1]], row_letters);
  const __m128i cs = Lookup<kWide>(b.bs->by_second[b.l2[t - 1]], col_letters);
  Arms h, x;
  if constexpr (kNarrow) {
    const __m256i score = _mm256_cvtepi8_epi16(_mm_unpacklo_epi64(rs, cs));
    h.lo =
        _mm256_min_epi16(_mm256_adds_epi16(_mm256_max_epi16(b.hp.lo, b.gp.lo), score), valid_h.lo);
    // X: the outer lane one step back, the corner taking the better of both arms, and the
    // inner lane of this step.
    x.lo = _mm256_max_epi16(_mm256_adds_epi16(_mm256_alignr_epi8(neg, b.hp.lo, 2), b.open),
                            _mm256_adds_epi16(_mm256_alignr_epi8(neg, b.gp.lo, 2), b.ext));
    const __m256i other_arm = _mm256_permute2x128_si256(x.lo, x.lo, 0x01);
    x.lo = _mm256_blend_epi16(x.lo, _mm256_max_epi16(x.lo, other_arm), 0x01);
    x.lo = _mm256_max_epi16(x.lo, _mm256_adds_epi16(_mm256_alignr_epi8(h.lo, neg, 14), b.open));
    // G = i ext + the running maximum of X - i ext.
    __m256i y = _mm256_subs_epi16(_mm256_min_epi16(x.lo, valid.lo), b.lane_ext.lo);
    y = _mm256_max_epi16(y, _mm256_alignr_epi8(y, neg, 14));
    y = _mm256_max_epi16(y, _mm256_alignr_epi8(y, neg, 12));
    y = _mm256_max_epi16(y, _mm256_alignr_epi8(y, neg, 8));
    x.lo = _mm256_min_epi16(_mm256_adds_epi16(y, b.lane_ext.lo), valid.lo);
    h.hi = x.hi = neg;
  } else {
    const Arms score{_mm256_cvtepi8_epi16(_mm_unpacklo_epi64(rs, cs)),
                     _mm256_cvtepi8_epi16(_mm_unpackhi_epi64(rs, cs))};
    h = Keep(Add(Max(b.hp, b.gp), score), valid_h);
    x = Max(Add(Down1(b.hp, neg), b.open), Add(Down1(b.gp, neg), b.ext));
    const __m256i other_arm = _mm256_permute2x128_si256(x.lo, x.lo, 0x01);
    x.lo = _mm256_blend_epi16(x.lo, _mm256_max_epi16(x.lo, other_arm), 0x01);
    x = Max(x, Add(Up<1>(h, neg), b.open));
    Arms y = Sub(Keep(x, valid), b.lane_ext);
    y = Max(y, Up<1>(y, neg));
    y = Max(y, Up<2>(y, neg));
    y = Max(y, Up<4>(y, neg));
    y = Max(y, Up<8>(y, neg));
    x = Keep(Add(y, b.lane_ext), valid);
  }
  Arms& g = x;

  // X-drop: a diagonal dies when H of this step and of the last one are below the limit;
  // the band shrinks from both edges to the outermost live diagonals.
  const uint32_t dead_lo = static_cast<uint32_t>(_mm256_movemask_epi8(
      _mm256_and_si256(_mm256_cmpgt_epi16(b.limit, h.lo), _mm256_cmpgt_epi16(b.limit, b.hp.lo))));
  const uint32_t dead_hi =
      kNarrow ? 0xffffffffu
              : static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_and_si256(
                    _mm256_cmpgt_epi16(b.limit, h.hi), _mm256_cmpgt_epi16(b.limit, b.hp.hi))));
  const ArmBits dead = Split(dead_lo, dead_hi);
  const uint32_t live_row = ~dead.row, live_col = ~dead.col;
  if (live_row == 0 && live_col == 0) return false;
  const int32_t lo =
      live_col ? -((31 - __builtin_clz(live_col)) >> 1) : (__builtin_ctz(live_row) >> 1);
  const int32_t hi =
      live_row ? (31 - __builtin_clz(live_row)) >> 1 : -(__builtin_ctz(live_col) >> 1);
  b.lo = lo, b.hi = hi;
  const Arms band = RangeCap(lo, hi);
  b.hp = Keep(h, band);
  b.gp = Keep(g, band);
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
  b.open = _mm256_set1_epi16(open);
  b.ext = _mm256_set1_epi16(ext);
  b.limit =
      _mm256_set1_epi16(static_cast<int16_t>(std::clamp(job.limit, -kLimitClamp, kLimitClamp)));
  const __m256i idx = _mm256_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7, 0, 1, 2, 3, 4, 5, 6, 7);
  b.lane_ext = {_mm256_mullo_epi16(idx, b.ext),
                _mm256_mullo_epi16(_mm256_add_epi16(idx, _mm256_set1_epi16(8)), b.ext)};

  // Step 0: the anchor, its row and its column.
  alignas(32) int16_t cells[2][2][kLanes];  // [H, G][row, column arm][lane]
  std::fill(&cells[0][0][0], &cells[0][0][0] + 4 * kLanes, INT16_MIN);
  cells[0][0][0] = cells[0][1][0] = 0;
  for (int32_t d = 1; d <= job.dhi && d <= job.room2; ++d)
    cells[1][0][d] = static_cast<int16_t>(open + (d - 1) * ext);
  for (int32_t d = 1; d <= -job.dlo && d <= job.room1; ++d)
    cells[1][1][d] = static_cast<int16_t>(open + (d - 1) * ext);
  b.hp = Load(cells[0]);
  b.gp = Load(cells[1]);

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
  const int32_t steps = std::min(job.room1, job.room2);
  int32_t t = 1;
  for (; t <= steps && (b.lo < -7 || b.hi > 7); ++t) {
    if (!Step<kWide, false>(b, t)) return false;
  }
  for (; t <= steps; ++t) {
    if (!Step<kWide, true>(b, t)) return false;
  }
  if (job.q < b.lo || job.q > b.hi) {
    *out = ALIGN_MINUS_INF;
    return true;
  }
  alignas(32) int16_t hv[2][kLanes];  // [row, column arm][lane], as Load reads them
  alignas(32) int16_t gv[2][kLanes];
  Store(b.hp, hv);
  Store(b.gp, gv);
  const int arm = job.q >= 0 ? 0 : 1;
  const int lane = job.q >= 0 ? job.q : -job.q;
  const int32_t v = std::max(hv[arm][lane], gv[arm][lane]);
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

}  // namespace vrim
