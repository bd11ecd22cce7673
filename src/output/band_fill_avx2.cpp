// The band's rows on eight 32-bit lanes, the same integers as the plain kernel.
//
// Pair cells depend only on the row before, so eight of them are one gather of letter
// scores and a few maxima. A gap cell below the origin is max(X[c], G[c + 1] + ext), X
// holding what does not depend on this row's gap cells; so G[c] = max over c' >= c of
// X[c'] + (c' - c) ext, a running maximum computed for eight lanes in three rounds (lanes 1,
// 2 and 4 apart), the register above entering through its lowest lane. Above the origin it
// is the mirror image. Max and + commute, and what is shifted in from outside the band (the
// floor of band_fill.h) lies below every cell without overflowing, so every cell is the plain
// kernel's.
//
// Bands of up to 32 columns (nearly all of them: 2 delta + 3 plus the parts' length
// difference) keep their row in registers from one row to the next and store it only for
// the traceback; wider ones go through memory in blocks of eight columns.
#include "base/simd.h"
#include "output/band_fill.h"

#if VRIM_SIMD_AVX2
#include <immintrin.h>

#include <algorithm>
#include <climits>

#include "base/int_table.h"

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

// What every row of a piece shares.
struct Piece {
  __m256i minus_inf, floor, open, ext1, ext2, ext4, lane;
  __m256i origin, self;  // columns, in every lane
  __m128i long_shift, short_shift;
  int32_t long_shift_by, short_shift_by;
};

VRIM_AVX2 inline Piece PieceOf(const BandFillJob& job) {
  Piece p;
  p.minus_inf = _mm256_set1_epi32(ALIGN_MINUS_INF);
  p.floor = _mm256_set1_epi32(static_cast<int32_t>(BandFloor(job.open, job.ext)));
  p.open = _mm256_set1_epi32(job.open);
  p.ext1 = _mm256_set1_epi32(job.ext);
  p.ext2 = _mm256_set1_epi32(2 * job.ext);
  p.ext4 = _mm256_set1_epi32(4 * job.ext);
  p.lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  p.origin = _mm256_set1_epi32(job.origin);
  p.self = _mm256_set1_epi32(job.self_col);
  p.long_shift_by = job.longer_is_L ? 5 : 0;  // the longer letter's row or column
  p.short_shift_by = 5 - p.long_shift_by;
  p.long_shift = _mm_cvtsi32_si128(p.long_shift_by);
  p.short_shift = _mm_cvtsi32_si128(p.short_shift_by);
  return p;
}

// What the pair cells of row r share: below the origin the longer letter is fixed and the
// shorter ones move back; from it on the shorter letter is fixed and the longer ones move on.
struct PairRow {
  __m256i fixed_long, fixed_short, cmin, cmax;  // cmin - 1 and cmax + 1
  const uint8_t* moving_short;
  const uint8_t* moving_long;
};

VRIM_AVX2 inline PairRow PairRowOf(const BandFillJob& job, const Piece& p, int32_t r) {
  PairRow row;
  const int32_t D = job.origin;
  row.fixed_long = _mm256_set1_epi32(job.longer[r - 1] << p.long_shift_by);
  row.fixed_short = _mm256_set1_epi32(job.shorter_rev[job.len_short - r] << p.short_shift_by);
  row.moving_short = job.shorter_rev + (job.len_short - r - D);
  row.moving_long = job.longer + (r - D - 1);
  row.cmin = _mm256_set1_epi32(std::max(0, D + r - job.len_short) - 1);
  row.cmax = _mm256_set1_epi32(std::min(job.cols - 1, D + job.len_long - r) + 1);
  return row;
}

// Pair cells of columns c0 .. c0 + 7 from the cells above them.
VRIM_AVX2 inline __m256i PairCells(const BandFillJob& job, const Piece& p, const PairRow& row,
                                   int32_t c0, __m256i mt_above, __m256i in_above) {
  const __m256i col = _mm256_add_epi32(p.lane, _mm256_set1_epi32(c0));
  const __m256i below = _mm256_cmpgt_epi32(p.origin, col);
  const __m256i below_index = _mm256_or_si256(
      row.fixed_long, _mm256_sll_epi32(Letters(row.moving_short + c0), p.short_shift));
  const __m256i above_index = _mm256_or_si256(
      row.fixed_short, _mm256_sll_epi32(Letters(row.moving_long + c0), p.long_shift));
  const __m256i index = _mm256_blendv_epi8(above_index, below_index, below);
  __m256i score = _mm256_i32gather_epi32(job.matrix, index, 4);
  score = _mm256_blendv_epi8(score, p.minus_inf, _mm256_cmpeq_epi32(col, p.self));
  const __m256i base = _mm256_max_epi32(_mm256_max_epi32(mt_above, in_above), p.minus_inf);
  const __m256i kept =
      _mm256_and_si256(_mm256_cmpgt_epi32(col, row.cmin), _mm256_cmpgt_epi32(row.cmax, col));
  return _mm256_blendv_epi8(p.minus_inf, _mm256_add_epi32(base, score), kept);
}

// Running maxima of eight lanes, each taking its higher (Down) or lower (Up) neighbours
// less a gap extension per column.
VRIM_AVX2 inline __m256i ScanDown(__m256i g, const Piece& p) {
  g = _mm256_max_epi32(g, _mm256_add_epi32(Down<1>(g, p.floor), p.ext1));
  g = _mm256_max_epi32(g, _mm256_add_epi32(Down<2>(g, p.floor), p.ext2));
  return _mm256_max_epi32(g, _mm256_add_epi32(Down<4>(g, p.floor), p.ext4));
}
VRIM_AVX2 inline __m256i ScanUp(__m256i g, const Piece& p) {
  g = _mm256_max_epi32(g, _mm256_add_epi32(Up<1>(g, p.floor), p.ext1));
  g = _mm256_max_epi32(g, _mm256_add_epi32(Up<2>(g, p.floor), p.ext2));
  return _mm256_max_epi32(g, _mm256_add_epi32(Up<4>(g, p.floor), p.ext4));
}

// Bands of more than 32 columns: each row goes through memory in blocks of
// eight columns, which overhang the row into its slack.
VRIM_AVX2 void FillThroughMemory(const BandFillJob& job, const Piece& p) {
  const int32_t open = job.open;
  const int32_t ext = job.ext;
  const int32_t D = job.origin;
  const int32_t C = job.cols;
  for (int32_t r = 1; r < job.rows; ++r) {
    const int32_t* mtp = job.mt + (r - 1) * job.stride;
    const int32_t* inp = job.in + (r - 1) * job.stride;
    int32_t* mtr = job.mt + r * job.stride;
    int32_t* inr = job.in + r * job.stride;

    const PairRow row = PairRowOf(job, p, r);
    for (int32_t c0 = 0; c0 < C; c0 += 8)
      Store(mtr + c0, PairCells(job, p, row, c0, Load(mtp + c0), Load(inp + c0)));

    // The origin's gap cell, then the gap cells below it from the origin down to column 1.
    const int32_t at_origin =
        std::max(ext + std::max(inp[D - 1], inp[D + 1]), open + std::max(mtp[D - 1], mtp[D + 1]));
    int32_t run = at_origin;
    for (int32_t c0 = D - 8; c0 + 8 > 1; c0 -= 8) {
      const __m256i other = _mm256_max_epi32(
          _mm256_add_epi32(p.ext1, Load(inp + c0 - 1)),
          _mm256_add_epi32(p.open, _mm256_max_epi32(Load(mtr + c0 + 1), Load(mtp + c0 - 1))));
      const __m256i carry = _mm256_blend_epi32(p.floor, _mm256_set1_epi32(ext + run), 0x80);
      const __m256i g = ScanDown(_mm256_max_epi32(other, carry), p);
      Store(inr + c0, g);
      run = _mm256_cvtsi256_si32(g);
    }
    inr[D] = at_origin;
    inr[0] = std::max(ext + inr[1], open + mtr[1]);

    // The gap cells above the origin, up to the column before the last.
    run = at_origin;
    for (int32_t c0 = D + 1; c0 < C - 1; c0 += 8) {
      const __m256i other = _mm256_max_epi32(
          _mm256_add_epi32(p.ext1, Load(inp + c0 + 1)),
          _mm256_add_epi32(p.open, _mm256_max_epi32(Load(mtr + c0 - 1), Load(mtp + c0 + 1))));
      const __m256i carry = _mm256_blend_epi32(p.floor, _mm256_set1_epi32(ext + run), 0x01);
      const __m256i g = ScanUp(_mm256_max_epi32(other, carry), p);
      Store(inr + c0, g);
      run = _mm256_extract_epi32(g, 7);
    }
    inr[C - 1] = std::max(ext + inr[C - 2], open + mtr[C - 2]);
  }
}

// Column c - 1 (Prev) and c + 1 (Next) of a row held in N registers; outside the row, the
// floor.
template <int N>
VRIM_AVX2 inline void Prev(const __m256i (&x)[N], __m256i (&out)[N], __m256i floor) {
#pragma GCC unroll 4
  for (int k = 0; k < N; ++k) {
    const __m256i before = _mm256_permute2x128_si256(x[k], k ? x[k - 1] : floor, 0x03);
    out[k] = _mm256_alignr_epi8(x[k], before, 12);
  }
}
template <int N>
VRIM_AVX2 inline void Next(const __m256i (&x)[N], __m256i (&out)[N], __m256i floor) {
#pragma GCC unroll 4
  for (int k = 0; k < N; ++k) {
    const __m256i after = _mm256_permute2x128_si256(x[k], k + 1 < N ? x[k + 1] : floor, 0x21);
    out[k] = _mm256_alignr_epi8(after, x[k], 4);
  }
}

// Bands of up to 8 N columns: the row stays in registers from one row to the next (no
// store has to reach a load) and goes to memory only for the traceback. Lanes past the last
// column hold the floor, so that the first and last columns need no case of their own:
// what they would take from outside the row never wins.
template <int N>
VRIM_AVX2 void FillInRegisters(const BandFillJob& job, const Piece& p) {
  __m256i below[N], above[N], origin[N], inside[N], col[N];
  const __m256i cols = _mm256_set1_epi32(job.cols);
#pragma GCC unroll 4
  for (int k = 0; k < N; ++k) {
    col[k] = _mm256_add_epi32(p.lane, _mm256_set1_epi32(8 * k));
    below[k] = _mm256_cmpgt_epi32(p.origin, col[k]);
    above[k] = _mm256_cmpgt_epi32(col[k], p.origin);
    origin[k] = _mm256_cmpeq_epi32(col[k], p.origin);
    inside[k] = _mm256_cmpgt_epi32(cols, col[k]);
  }
  // Gap costs from a register's carry: lane i lies 8 - i columns below the next register's
  // lane 0 and i + 1 above the previous register's lane 7.
  const __m256i ext_to_next = _mm256_mullo_epi32(_mm256_set1_epi32(job.ext),
                                                 _mm256_sub_epi32(_mm256_set1_epi32(8), p.lane));
  const __m256i ext_to_prev = _mm256_mullo_epi32(_mm256_set1_epi32(job.ext),
                                                 _mm256_add_epi32(p.lane, _mm256_set1_epi32(1)));
  const __m256i last_lane = _mm256_set1_epi32(7);

  __m256i mt[N], in[N];
#pragma GCC unroll 4
  for (int k = 0; k < N; ++k) {
    mt[k] = _mm256_blendv_epi8(p.floor, Load(job.mt + 8 * k), inside[k]);
    in[k] = _mm256_blendv_epi8(p.floor, Load(job.in + 8 * k), inside[k]);
  }
  for (int32_t r = 1; r < job.rows; ++r) {
    const PairRow row = PairRowOf(job, p, r);
    __m256i mt_new[N];
#pragma GCC unroll 4
    for (int k = 0; k < N; ++k)
      mt_new[k] =
          _mm256_blendv_epi8(p.floor, PairCells(job, p, row, 8 * k, mt[k], in[k]), inside[k]);

    // Below the origin a gap cell takes the longer part's letter from (r - 1, c - 1) and the
    // shorter part's from (r, c + 1); above it from (r, c - 1) and (r - 1, c + 1). What the
    // row before offers is the same on both sides, shifted one column either way.
    __m256i offer[N], from_prev[N], from_next[N], new_prev[N], new_next[N];
#pragma GCC unroll 4
    for (int k = 0; k < N; ++k)
      offer[k] = _mm256_max_epi32(_mm256_add_epi32(p.ext1, in[k]), _mm256_add_epi32(p.open, mt[k]));
    Prev<N>(offer, from_prev, p.floor);
    Next<N>(offer, from_next, p.floor);
    Prev<N>(mt_new, new_prev, p.floor);
    Next<N>(mt_new, new_next, p.floor);
    // Each side scans from the origin, which takes both predecessors of the row before; the
    // registers past the origin on a side hold only the floor there and are not scanned.
    const int k_origin = job.origin / 8;
    __m256i down[N], up[N];
#pragma GCC unroll 4
    for (int k = 0; k < N; ++k) down[k] = up[k] = p.floor;
#pragma GCC unroll 4
    for (int k = 0; k < N; ++k) {
      const __m256i at_origin =
          _mm256_blendv_epi8(p.floor, _mm256_max_epi32(from_prev[k], from_next[k]), origin[k]);
      if (k <= k_origin) {
        const __m256i low = _mm256_max_epi32(from_prev[k], _mm256_add_epi32(p.open, new_next[k]));
        down[k] = ScanDown(_mm256_blendv_epi8(at_origin, low, below[k]), p);
      }
      if (k >= k_origin) {
        const __m256i high = _mm256_max_epi32(from_next[k], _mm256_add_epi32(p.open, new_prev[k]));
        up[k] = ScanUp(_mm256_blendv_epi8(at_origin, high, above[k]), p);
      }
    }
#pragma GCC unroll 4
    for (int k = N - 2; k >= 0; --k) {
      if (k >= k_origin) continue;
      const __m256i carry = _mm256_broadcastd_epi32(_mm256_castsi256_si128(down[k + 1]));
      down[k] = _mm256_max_epi32(down[k], _mm256_add_epi32(carry, ext_to_next));
    }
#pragma GCC unroll 4
    for (int k = 1; k < N; ++k) {
      if (k <= k_origin) continue;
      const __m256i carry = _mm256_permutevar8x32_epi32(up[k - 1], last_lane);
      up[k] = _mm256_max_epi32(up[k], _mm256_add_epi32(carry, ext_to_prev));
    }
    int32_t* mtr = job.mt + r * job.stride;
    int32_t* inr = job.in + r * job.stride;
#pragma GCC unroll 4
    for (int k = 0; k < N; ++k) {
      mt[k] = mt_new[k];
      const __m256i gap = k < k_origin   ? down[k]
                          : k > k_origin ? up[k]
                                         : _mm256_blendv_epi8(up[k], down[k], below[k]);
      in[k] = _mm256_blendv_epi8(p.floor, gap, inside[k]);
      Store(mtr + 8 * k, mt[k]);
      Store(inr + 8 * k, in[k]);
    }
  }
}

}  // namespace

VRIM_AVX2 void FillBandAvx2(const BandFillJob& job) {
  const Piece p = PieceOf(job);
  if (job.cols <= 8)
    FillInRegisters<1>(job, p);
  else if (job.cols <= 16)
    FillInRegisters<2>(job, p);
  else if (job.cols <= 24)
    FillInRegisters<3>(job, p);
  else if (job.cols <= 32)
    FillInRegisters<4>(job, p);
  else
    FillThroughMemory(job, p);
}

}  // namespace vrim

#else  // no AVX2 kernels in this build: AlignCore never calls it (CpuHasAvx2() is false)

namespace vrim {
void FillBandAvx2(const BandFillJob& job) {
  FillBandPlain(job);
}
}  // namespace vrim

#endif  // VRIM_SIMD_AVX2
