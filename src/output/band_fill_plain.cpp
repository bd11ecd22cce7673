#include <algorithm>

#include "base/int_table.h"
#include "output/band_fill.h"

namespace vrim {

namespace {

inline int32_t max2(int32_t x, int32_t y) {
  return x > y ? x : y;
}

}  // namespace

void FillBandPlain(const BandFillJob& job) {
  const int32_t open = job.open;
  const int32_t ext = job.ext;
  const int32_t D = job.origin;
  const int32_t C = job.cols;
  const int32_t stride = job.longer_is_L ? 32 : 1;  // the longer part's letter in the matrix
  const int32_t* matrix = job.matrix;
  for (int32_t r = 1; r < job.rows; ++r) {
    const int32_t* mtp = job.mt + (r - 1) * job.stride;
    const int32_t* inp = job.in + (r - 1) * job.stride;
    int32_t* mtr = job.mt + r * job.stride;
    int32_t* inr = job.in + r * job.stride;

    // Pass one: cells ending with an aligned pair, inside the piece.
    const int32_t cmin = std::max(0, D + r - job.len_short);
    const int32_t cmax = std::min(C - 1, D + job.len_long - r);
    for (int32_t c = 0; c < cmin && c < C; ++c) mtr[c] = ALIGN_MINUS_INF;
    for (int32_t c = std::max(cmax + 1, 0); c < C; ++c) mtr[c] = ALIGN_MINUS_INF;
    if (cmin <= cmax) {
      // Below the origin column the longer part's letter stays and the shorter part's moves
      // back; from it on the shorter part's stays and the longer part's moves on.
      const int32_t* fixed_long = matrix + stride * job.longer[r - 1];
      const uint8_t* moving_short = job.shorter_rev + (job.len_short - r - D);
      const int32_t* fixed_short = matrix + (33 - stride) * job.shorter_rev[job.len_short - r];
      const uint8_t* moving_long = job.longer + (r - D - 1);
      const int32_t below_end = std::min(cmax + 1, D);
      int32_t c = cmin;
      for (; c < below_end; ++c) {
        const int32_t base = std::max(max2(mtp[c], inp[c]), ALIGN_MINUS_INF);
        mtr[c] = base + fixed_long[(33 - stride) * moving_short[c]];
      }
      for (; c <= cmax; ++c) {
        const int32_t base = std::max(max2(mtp[c], inp[c]), ALIGN_MINUS_INF);
        mtr[c] = base + fixed_short[stride * moving_long[c]];
      }
      // Keeps cells reached only through forbidden self pairs from running off the range.
      const int32_t s = job.self_col;
      if (s >= cmin && s <= cmax)
        mtr[s] = std::max(max2(mtp[s], inp[s]), ALIGN_MINUS_INF) + ALIGN_MINUS_INF;
    }

    // Pass two: gap cells at and below the origin diagonal, from the corner outward. Each
    // cell feeds the next one: the running value stays in a register instead of going
    // through memory (the compiler cannot tell that the rows of the two tables are apart).
    int32_t run = max2(ext + max2(inp[D - 1], inp[D + 1]), open + max2(mtp[D - 1], mtp[D + 1]));
    inr[D] = run;
    const int32_t at_origin = run;
    // longer-part predecessor (r - 1, c - 1), shorter-part predecessor (r, c + 1)
    // ext + max(run, x) = max(ext + run, ext + x): the part that does not wait on run is
    // taken out, and the chain is one add and one max per cell.
    for (int32_t c = D - 1; c >= 1; --c) {
      const int32_t other = max2(ext + inp[c - 1], open + max2(mtr[c + 1], mtp[c - 1]));
      run = max2(ext + run, other);
      inr[c] = run;
    }
    inr[0] = max2(ext + run, open + mtr[1]);  // D >= 1
    // Pass three: gap cells above the origin diagonal, in increasing order; the last column
    // (C >= D + 2) has no predecessor in row r - 1.
    // longer-part predecessor (r, c - 1), shorter-part predecessor (r - 1, c + 1)
    run = at_origin;
    for (int32_t c = D + 1; c < C - 1; ++c) {
      const int32_t other = max2(ext + inp[c + 1], open + max2(mtr[c - 1], mtp[c + 1]));
      run = max2(ext + run, other);
      inr[c] = run;
    }
    inr[C - 1] = max2(ext + run, open + mtr[C - 2]);
  }
}

}  // namespace vrim
