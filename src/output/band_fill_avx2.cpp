// The band's rows on eight 32-bit lanes: blocks of eight columns, the same integers as the
// plain kernel.
//
// Pair cells depend only on the row before, so a block of them is one gather of letter
// scores and a few maxima. A gap cell below the origin is max(X[c], G[c + 1] + ext), X
// holding what does not depend on this row's gap cells; so G[c] = max over c' >= c of
// X[c'] + (c' - c) ext, a running maximum computed for eight lanes in three rounds (lanes 1,
// 2 and 4 apart), the block above entering through its lowest lane. Above the origin it is
// the mirror image. Max and + commute and no value comes near the ends of the integers (a
// few gap costs below minus infinity at most), so every cell is the plain kernel's.
//
// The blocks overhang the row into its slack, where they write values nobody reads; the
// first and the last column, whose predecessors would lie in the slack, are computed alone.
#include <immintrin.h>

#include <algorithm>
#include <climits>

#include "base/int_table.h"
#include "output/band_fill.h"

#define VRIM_AVX2 __attribute__((target("avx2")))

namespace vrim {

namespace {

VRIM_AVX2 inline __m256i Load(const int32_t* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}
VRIM_AVX2 inline void Store(int32_t* p, __m256i v) {
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v);
}
VRIM_AVX2 inline __m256i Letters(const uint8_t* p) {
  return _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
}

// Lane i takes lane i + k (below the origin: toward column 0); the top lanes take fill.
template <int k>
VRIM_AVX2 inline __m256i Down(__m256i v, __m256i fill) {
  const __m256i high = _mm256_permute2x128_si256(v, fill, 0x21);  // lanes 4-7, then fill
  if constexpr (k == 4) return high;
  return _mm256_alignr_epi8(high, v, 4 * k);
}

// Lane i takes lane i - k (above the origin); the bottom lanes take fill.
template <int k>
VRIM_AVX2 inline __m256i Up(__m256i v, __m256i fill) {
  const __m256i low = _mm256_permute2x128_si256(v, fill, 0x02);  // fill, then lanes 0-3
  if constexpr (k == 4) return low;
  return _mm256_alignr_epi8(v, low, 16 - 4 * k);
}

}  // namespace

VRIM_AVX2 void FillBandAvx2(const BandJob& job) {
  const int32_t open = job.open;
  const int32_t ext = job.ext;
  const int32_t D = job.origin;
  const int32_t C = job.cols;
  const __m256i minus_inf = _mm256_set1_epi32(ALIGN_MINUS_INF);
  const __m256i vopen = _mm256_set1_epi32(open);
  const __m256i ext1 = _mm256_set1_epi32(ext);
  const __m256i ext2 = _mm256_set1_epi32(2 * ext);
  const __m256i ext4 = _mm256_set1_epi32(4 * ext);
  const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  // What the scans shift in: below every cell even after the seven gap costs a lane can
  // gather (BandFitsVector), so it never wins a maximum.
  const __m256i floor = _mm256_set1_epi32(INT32_MIN - 7 * ext);
  const int32_t long_shift = job.longer_is_L ? 5 : 0;  // the longer letter's row or column
  const int32_t short_shift = 5 - long_shift;
  const __m128i vlong_shift = _mm_cvtsi32_si128(long_shift);
  const __m128i vshort_shift = _mm_cvtsi32_si128(short_shift);
  for (int32_t r = 1; r < job.rows; ++r) {
    const int32_t* mtp = job.mt + (r - 1) * job.stride;
    const int32_t* inp = job.in + (r - 1) * job.stride;
    int32_t* mtr = job.mt + r * job.stride;
    int32_t* inr = job.in + r * job.stride;

    // Pair cells: below the origin the longer letter is fixed and the shorter ones move
    // back; from it on the shorter letter is fixed and the longer ones move on.
    const int32_t cmin = std::max(0, D + r - job.len_short);
    const int32_t cmax = std::min(C - 1, D + job.len_long - r);
    const __m256i fixed_long = _mm256_set1_epi32(job.longer[r - 1] << long_shift);
    const __m256i fixed_short =
        _mm256_set1_epi32(job.shorter_rev[job.len_short - r] << short_shift);
    const uint8_t* moving_short = job.shorter_rev + (job.len_short - r - D);
    const uint8_t* moving_long = job.longer + (r - D - 1);
    const __m256i vcmin = _mm256_set1_epi32(cmin - 1);
    const __m256i vcmax = _mm256_set1_epi32(cmax + 1);
    const __m256i vorigin = _mm256_set1_epi32(D);
    for (int32_t c0 = 0; c0 < C; c0 += 8) {
      const __m256i col = _mm256_add_epi32(lane, _mm256_set1_epi32(c0));
      const __m256i below = _mm256_cmpgt_epi32(vorigin, col);
      const __m256i below_index =
          _mm256_or_si256(fixed_long, _mm256_sll_epi32(Letters(moving_short + c0), vshort_shift));
      const __m256i above_index =
          _mm256_or_si256(fixed_short, _mm256_sll_epi32(Letters(moving_long + c0), vlong_shift));
      const __m256i index = _mm256_blendv_epi8(above_index, below_index, below);
      const __m256i score = _mm256_i32gather_epi32(job.matrix, index, 4);
      const __m256i base =
          _mm256_max_epi32(_mm256_max_epi32(Load(mtp + c0), Load(inp + c0)), minus_inf);
      const __m256i kept =
          _mm256_and_si256(_mm256_cmpgt_epi32(col, vcmin), _mm256_cmpgt_epi32(vcmax, col));
      Store(mtr + c0, _mm256_blendv_epi8(minus_inf, _mm256_add_epi32(base, score), kept));
    }
    const int32_t s = job.self_col;
    if (s >= cmin && s <= cmax)
      mtr[s] = std::max(std::max(mtp[s], inp[s]), ALIGN_MINUS_INF) + ALIGN_MINUS_INF;

    // The origin's gap cell, then the gap cells below it from the origin down to column 1.
    const int32_t at_origin =
        std::max(ext + std::max(inp[D - 1], inp[D + 1]), open + std::max(mtp[D - 1], mtp[D + 1]));
    int32_t run = at_origin;
    for (int32_t c0 = D - 8; c0 + 8 > 1; c0 -= 8) {
      const __m256i other = _mm256_max_epi32(
          _mm256_add_epi32(ext1, Load(inp + c0 - 1)),
          _mm256_add_epi32(vopen, _mm256_max_epi32(Load(mtr + c0 + 1), Load(mtp + c0 - 1))));
      const __m256i carry = _mm256_blend_epi32(floor, _mm256_set1_epi32(ext + run), 0x80);
      __m256i g = _mm256_max_epi32(other, carry);
      g = _mm256_max_epi32(g, _mm256_add_epi32(Down<1>(g, floor), ext1));
      g = _mm256_max_epi32(g, _mm256_add_epi32(Down<2>(g, floor), ext2));
      g = _mm256_max_epi32(g, _mm256_add_epi32(Down<4>(g, floor), ext4));
      Store(inr + c0, g);
      run = _mm256_cvtsi256_si32(g);
    }
    inr[D] = at_origin;
    inr[0] = std::max(ext + inr[1], open + mtr[1]);

    // The gap cells above the origin, up to the column before the last.
    run = at_origin;
    for (int32_t c0 = D + 1; c0 < C - 1; c0 += 8) {
      const __m256i other = _mm256_max_epi32(
          _mm256_add_epi32(ext1, Load(inp + c0 + 1)),
          _mm256_add_epi32(vopen, _mm256_max_epi32(Load(mtr + c0 - 1), Load(mtp + c0 + 1))));
      const __m256i carry = _mm256_blend_epi32(floor, _mm256_set1_epi32(ext + run), 0x01);
      __m256i g = _mm256_max_epi32(other, carry);
      g = _mm256_max_epi32(g, _mm256_add_epi32(Up<1>(g, floor), ext1));
      g = _mm256_max_epi32(g, _mm256_add_epi32(Up<2>(g, floor), ext2));
      g = _mm256_max_epi32(g, _mm256_add_epi32(Up<4>(g, floor), ext4));
      Store(inr + c0, g);
      run = _mm256_extract_epi32(g, 7);
    }
    inr[C - 1] = std::max(ext + inr[C - 2], open + mtr[C - 2]);
  }
}

}  // namespace vrim
