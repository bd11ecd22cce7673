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
#include <immintrin.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "assembly/byte_scores.h"
#include "assembly/gap_band.h"
#include "sequence/int_table.h"
#include "sequence/score_matrix.h"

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

#define VRIM_AVX2 __attribute__((target("avx2")))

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
VRIM_AVX2 inline Arms Keep(Arms v, Arms mask, __m256i neg) {
  return {_mm256_blendv_epi8(neg, v.lo, mask.lo), _mm256_blendv_epi8(neg, v.hi, mask.hi)};
}

// The lanes of diagonals [lo, hi] in both arms.
VRIM_AVX2 inline Arms RangeMask(int32_t lo, int32_t hi) {
  const int32_t row_lo = std::max(lo, 0), row_hi = hi;
  const int32_t col_lo = std::max(-hi, 0), col_hi = -lo;
  const __m256i below = _mm256_set_m128i(_mm_set1_epi16(static_cast<int16_t>(col_lo - 1)),
                                         _mm_set1_epi16(static_cast<int16_t>(row_lo - 1)));
  const __m256i above = _mm256_set_m128i(_mm_set1_epi16(static_cast<int16_t>(col_hi + 1)),
                                         _mm_set1_epi16(static_cast<int16_t>(row_hi + 1)));
  const __m256i idx_lo = _mm256_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7, 0, 1, 2, 3, 4, 5, 6, 7);
  const __m256i idx_hi = _mm256_add_epi16(idx_lo, _mm256_set1_epi16(8));
  return {_mm256_and_si256(_mm256_cmpgt_epi16(idx_lo, below), _mm256_cmpgt_epi16(above, idx_lo)),
          _mm256_and_si256(_mm256_cmpgt_epi16(idx_hi, below), _mm256_cmpgt_epi16(above, idx_hi))};
}

// Scores of 16 letters against one letter's table row (letters below 16, or below 32 when
// kWide).
template <bool kWide>
VRIM_AVX2 inline __m128i Lookup(const int8_t* row, __m128i letters) {
  const __m128i low =
      _mm_shuffle_epi8(_mm_load_si128(reinterpret_cast<const __m128i*>(row)), letters);
  if (!kWide) return low;
  const __m128i high =
      _mm_shuffle_epi8(_mm_load_si128(reinterpret_cast<const __m128i*>(row + 16)), letters);
  return _mm_blendv_epi8(low, high, _mm_slli_epi16(letters, 3));  // bit 4 of each letter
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

template <bool kWide>
VRIM_AVX2 bool Run(const GapJob& job, const uint8_t* l1, const uint8_t* l2, const ByteScores& bs,
                   int32_t* out) {
  const __m256i neg = _mm256_set1_epi16(INT16_MIN);
  const int16_t open = static_cast<int16_t>(gp_gap_open);
  const int16_t ext = static_cast<int16_t>(gp_gap_extend);
  const __m256i v_open = _mm256_set1_epi16(open);
  const __m256i v_ext1 = _mm256_set1_epi16(ext);
  const __m256i v_ext2 = _mm256_set1_epi16(static_cast<int16_t>(2 * ext));
  const __m256i v_ext4 = _mm256_set1_epi16(static_cast<int16_t>(4 * ext));
  const __m256i v_ext8 = _mm256_set1_epi16(static_cast<int16_t>(8 * ext));
  const __m256i v_limit =
      _mm256_set1_epi16(static_cast<int16_t>(std::clamp(job.limit, -kLimitClamp, kLimitClamp)));

  // Step 0: the anchor, its row and its column.
  alignas(32) int16_t cells[2][2][kLanes];  // [H, G][row, column arm][lane]
  std::fill(&cells[0][0][0], &cells[0][0][0] + 4 * kLanes, INT16_MIN);
  cells[0][0][0] = cells[0][1][0] = 0;
  for (int32_t d = 1; d <= job.dhi && d <= job.room2; ++d)
    cells[1][0][d] = static_cast<int16_t>(open + (d - 1) * ext);
  for (int32_t d = 1; d <= -job.dlo && d <= job.room1; ++d)
    cells[1][1][d] = static_cast<int16_t>(open + (d - 1) * ext);
  Arms hp = Load(cells[0]);
  Arms gp = Load(cells[1]);

  // The diagonal that pairs a letter with itself in a self comparison.
  const int64_t self_d = static_cast<int64_t>(job.a1) - job.a2;
  Arms not_self{_mm256_set1_epi16(-1), _mm256_set1_epi16(-1)};
  if (job.first == job.second && self_d >= -15 && self_d <= 15) {
    const int32_t s = static_cast<int32_t>(self_d);
    const Arms one = RangeMask(s, s);
    not_self = {_mm256_xor_si256(one.lo, not_self.lo), _mm256_xor_si256(one.hi, not_self.hi)};
  }

  int32_t lo = job.dlo;
  int32_t hi = job.dhi;
  int32_t in_lo = INT32_MIN, in_hi = INT32_MIN;
  Arms valid{}, valid_h{};
  const int32_t steps = std::min(job.room1, job.room2);
  for (int32_t t = 1; t <= steps; ++t) {
    const int32_t new_in_lo = std::max(lo, t - job.room1);
    const int32_t new_in_hi = std::min(hi, job.room2 - t);
    if (new_in_lo != in_lo || new_in_hi != in_hi) {
      in_lo = new_in_lo, in_hi = new_in_hi;
      valid = RangeMask(in_lo, in_hi);
      valid_h = {_mm256_and_si256(valid.lo, not_self.lo), _mm256_and_si256(valid.hi, not_self.hi)};
    }
    // Letter scores: the row arm pairs first[t] with second[t + i], the column arm
    // first[t + i] with second[t] (cell coordinates from 1, buffers from 0).
    const __m128i row_letters = _mm_loadu_si128(reinterpret_cast<const __m128i*>(l2 + t - 1));
    const __m128i col_letters = _mm_loadu_si128(reinterpret_cast<const __m128i*>(l1 + t - 1));
    const __m128i rs = Lookup<kWide>(bs.by_first[l1[t - 1]], row_letters);
    const __m128i cs = Lookup<kWide>(bs.by_second[l2[t - 1]], col_letters);
    const Arms score{_mm256_cvtepi8_epi16(_mm_unpacklo_epi64(rs, cs)),
                     _mm256_cvtepi8_epi16(_mm_unpackhi_epi64(rs, cs))};

    Arms h = Keep(Add(Max(hp, gp), score), valid_h, neg);
    // X: the outer lane one step back, with the corner taking the better of both arms.
    Arms x = Max(Add(Down1(hp, neg), v_open), Add(Down1(gp, neg), v_ext1));
    const __m256i other_arm = _mm256_permute2x128_si256(x.lo, x.lo, 0x01);
    x.lo = _mm256_blend_epi16(x.lo, _mm256_max_epi16(x.lo, other_arm), 0x01);
    // ... and the inner lane of this step.
    x = Keep(Max(x, Add(Up<1>(h, neg), v_open)), valid, neg);
    x = Max(x, Add(Up<1>(x, neg), v_ext1));
    x = Max(x, Add(Up<2>(x, neg), v_ext2));
    x = Max(x, Add(Up<4>(x, neg), v_ext4));
    x = Max(x, Add(Up<8>(x, neg), v_ext8));
    Arms g = Keep(x, valid, neg);

    // X-drop: a diagonal dies when H of this step and of the last one are below the limit;
    // the band shrinks from both edges to the outermost live diagonals.
    const uint32_t dead_lo = static_cast<uint32_t>(_mm256_movemask_epi8(
        _mm256_and_si256(_mm256_cmpgt_epi16(v_limit, h.lo), _mm256_cmpgt_epi16(v_limit, hp.lo))));
    const uint32_t dead_hi = static_cast<uint32_t>(_mm256_movemask_epi8(
        _mm256_and_si256(_mm256_cmpgt_epi16(v_limit, h.hi), _mm256_cmpgt_epi16(v_limit, hp.hi))));
    const ArmBits dead = Split(dead_lo, dead_hi);
    const uint32_t live_row = ~dead.row, live_col = ~dead.col;
    if (live_row == 0 && live_col == 0) return false;
    const int32_t new_lo =
        live_col ? -((31 - __builtin_clz(live_col)) >> 1) : (__builtin_ctz(live_row) >> 1);
    const int32_t new_hi =
        live_row ? (31 - __builtin_clz(live_row)) >> 1 : -(__builtin_ctz(live_col) >> 1);
    if (new_lo != lo || new_hi != hi) {
      lo = new_lo, hi = new_hi;
      const Arms band = RangeMask(lo, hi);
      h = Keep(h, band, neg);
      g = Keep(g, band, neg);
    }
    hp = h;
    gp = g;
  }
  if (job.q < lo || job.q > hi) {
    *out = ALIGN_MINUS_INF;
    return true;
  }
  alignas(32) int16_t hv[2][kLanes];  // [row, column arm][lane], as Load reads them
  alignas(32) int16_t gv[2][kLanes];
  Store(hp, hv);
  Store(gp, gv);
  const int arm = job.q >= 0 ? 0 : 1;
  const int lane = job.q >= 0 ? job.q : -job.q;
  const int32_t v = std::max(hv[arm][lane], gv[arm][lane]);
  *out = v < -kLimitClamp ? ALIGN_MINUS_INF : v;
  return true;
}

}  // namespace

bool GapBandVector(const GapJob& job, int32_t* out, bool* applied) {
  *applied = false;
  if (!CpuHasAvx2() || job.dlo < -15 || job.dhi > 15 || job.room1 < 0 || job.room2 < 0 ||
      job.room1 > kMaxRoom || job.room2 > kMaxRoom)
    return false;
  const int32_t cost = std::max({gv_score_absmax, std::abs(gp_gap_open), std::abs(gp_gap_extend)});
  if (static_cast<int64_t>(job.room1 + job.room2 + 2) * cost >= kRealBound) return false;
  // The letters of both rectangles, padded so that the 16-letter loads stay inside.
  uint8_t l1[kMaxRoom + 2 * kLanes];
  uint8_t l2[kMaxRoom + 2 * kLanes];
  std::memcpy(l1, job.first + job.a1, job.room1);
  std::memcpy(l2, job.second + job.a2, job.room2);
  std::memset(l1 + job.room1, 0, 2 * kLanes);
  std::memset(l2 + job.room2, 0, 2 * kLanes);
  uint8_t any = 0;
  for (int32_t i = 0; i < job.room1; ++i) any |= l1[i];
  for (int32_t i = 0; i < job.room2; ++i) any |= l2[i];
  if (any >= 32) return false;
  const ByteScores* bs = ByteScoresFor(any < 4 ? 4 : 32);
  if (!bs) return false;
  *applied = true;
  return any >= 16 ? Run<true>(job, l1, l2, *bs, out) : Run<false>(job, l1, l2, *bs, out);
}

}  // namespace vrim
