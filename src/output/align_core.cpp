#include "output/align_core.h"

#include <algorithm>
#include <cstdio>
#include <new>

#include "base/alloc.h"

namespace vrim {

namespace {

constexpr int32_t kStateMt = 0;
constexpr int32_t kStateIn = 1;

inline int32_t max2(int32_t x, int32_t y) {
  return x > y ? x : y;
}

void warn(const char* name, int number) {
  char text[160];
  std::snprintf(text, sizeof text, "* Warning : \"%s %d\"", name, number);
  ProtocolMessage(text);
}

}  // namespace

void AlignCore::ensure_bk(int32_t n, const char* fn) {
  if (static_cast<int64_t>(bk_.size()) >= n) return;
  Allocate("bk", fn, [&] { bk_.resize(static_cast<size_t>(n)); });
}

// Cell (r, c): v letters of the shorter part and u of the longer part consumed, the row
// being min(u, v) and the column D + (u - v).
void AlignCore::fill(const uint8_t* L, int32_t l0, int32_t a, const uint8_t* R, int32_t r0,
                     int32_t b, bool reversed, bool flank) {
  L_ = L;
  R_ = R;
  l0_ = l0;
  r0_ = r0;
  a_ = a;
  b_ = b;
  reversed_ = reversed;
  same_base_ = (L == R);
  longer_is_L_ = !(b > a);
  len_long_ = longer_is_L_ ? a : b;
  len_short_ = longer_is_L_ ? b : a;
  const int32_t diff = len_long_ - len_short_;
  D_ = run_->gv_delta + 1;
  C_ = 2 * run_->gv_delta + 3 + (flank ? 0 : diff);
  // A flank whose end lies beyond the band still gets its end cell inside the table.
  if (D_ + diff >= C_) C_ = D_ + diff + 1;
  s_ = len_short_ + 1;

  // Every cell a later row or the traceback reads is written below: the pair cells inside
  // the piece by pass one (the others set to minus infinity), every gap cell by passes two
  // and three, and row 0 here. So the tables are not cleared first.
  int_directtable_shape(mt_, s_, C_);
  int_directtable_shape(in_, s_, C_);

  const int32_t open = run_->opt->gp_gap_open;
  const int32_t ext = run_->opt->gp_gap_extend;
  const int32_t D = D_;
  const int32_t C = C_;
  {
    int32_t* mt0 = mt_[0];
    int32_t* in0 = in_[0];
    for (int32_t c = 0; c < C; ++c) {
      mt0[c] = ALIGN_MINUS_INF;
      const int32_t g = c > D ? c - D : D - c;
      in0[c] = open + ext * (g - 1);
    }
    mt0[D] = 0;
    in0[D] = ALIGN_MINUS_INF;
  }

  const int32_t lstep = reversed ? -1 : 1;
  const int32_t lbase = reversed ? l0 - 1 : l0;
  const int32_t rbase = reversed ? r0 - 1 : r0;
  const auto& matrix = run_->gv_score_matrix;
  const bool same = same_base_;
  // Along a row, the letters of one part stay and those of the other move by one: below
  // the origin column the shorter part's count falls, from it on the longer part's rises.
  const int32_t below_dl = longer_is_L_ ? 0 : -lstep;
  const int32_t below_dr = longer_is_L_ ? -lstep : 0;
  const int32_t above_dl = longer_is_L_ ? lstep : 0;
  const int32_t above_dr = longer_is_L_ ? 0 : lstep;
  for (int32_t r = 1; r < s_; ++r) {
    const int32_t* mtp = mt_[r - 1];
    const int32_t* inp = in_[r - 1];
    int32_t* mtr = mt_[r];
    int32_t* inr = in_[r];

    // Pass one: cells ending with an aligned pair, inside the piece.
    const int32_t cmin = std::max(0, D + r - len_short_);
    const int32_t cmax = std::min(C - 1, D + len_long_ - r);
    for (int32_t c = 0; c < cmin && c < C; ++c) mtr[c] = ALIGN_MINUS_INF;
    for (int32_t c = std::max(cmax + 1, 0); c < C; ++c) mtr[c] = ALIGN_MINUS_INF;
    if (cmin <= cmax) {
      int32_t x, y;
      cell_xy(r, cmin, D, x, y);
      int32_t li = lbase + lstep * (x - 1);
      int32_t ri = rbase + lstep * (y - 1);
      auto pair_cell = [&](int32_t c) {
        int32_t base = max2(mtp[c], inp[c]);
        // Keeps cells reached only through forbidden self pairs from running off the range.
        if (base < ALIGN_MINUS_INF) base = ALIGN_MINUS_INF;
        const int32_t sc = (same && li == ri) ? ALIGN_MINUS_INF : matrix[L[li]][R[ri]];
        mtr[c] = base + sc;
      };
      // Below the origin column the shorter part gives back a letter per column; from it on
      // the longer part takes one more.
      const int32_t below_end = std::min(cmax + 1, D);
      int32_t c = cmin;
      for (; c < below_end; ++c) {
        pair_cell(c);
        li += below_dl;
        ri += below_dr;
      }
      for (; c <= cmax; ++c) {
        pair_cell(c);
        li += above_dl;
        ri += above_dr;
      }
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

int32_t AlignCore::score_at(int32_t r, int32_t c) const {
  int32_t x, y;
  cell_xy(r, c, D_, x, y);
  return run_->gv_score_matrix[L_[lidx(x - 1)]][R_[ridx(y - 1)]];
}

int32_t AlignCore::step(int32_t& r, int32_t& c, int32_t& st) const {
  if (st == kStateMt) {
    const int64_t cell = mt_[r][c];
    const int64_t p = score_at(r, c);
    if (cell == p + mt_[r - 1][c]) {
      --r;
      return kMovePairFromMt;
    }
    if (cell == p + in_[r - 1][c]) {
      --r;
      st = kStateIn;
      return kMovePairFromIn;
    }
    return 0;
  }
  const int64_t cell = in_[r][c];
  const bool has_long = c >= 1;
  const bool has_short = c + 1 < C_;
  const int32_t rl = c > D_ ? r : r - 1;  // row of the longer-part predecessor
  const int32_t rs = c < D_ ? r : r - 1;  // row of the shorter-part predecessor
  const int32_t open = run_->opt->gp_gap_open;
  const int32_t ext = run_->opt->gp_gap_extend;
  const int32_t long_open = longer_is_L_ ? kMoveOpenL : kMoveOpenR;
  const int32_t short_open = longer_is_L_ ? kMoveOpenR : kMoveOpenL;
  if (has_long && static_cast<int64_t>(mt_[rl][c - 1]) + open == cell) {
    r = rl;
    --c;
    st = kStateMt;
    return long_open;
  }
  if (has_short && static_cast<int64_t>(mt_[rs][c + 1]) + open == cell) {
    r = rs;
    ++c;
    st = kStateMt;
    return short_open;
  }
  if (has_long && static_cast<int64_t>(in_[rl][c - 1]) + ext == cell) {
    r = rl;
    --c;
    return long_open + 2;
  }
  if (has_short && static_cast<int64_t>(in_[rs][c + 1]) + ext == cell) {
    r = rs;
    ++c;
    return short_open + 2;
  }
  return 0;
}

bool AlignCore::align_forward(const uint8_t* L, int32_t ls, int32_t a, const uint8_t* R, int32_t rs,
                              int32_t b, bool flank, const PieceNames& names) {
  count_ = 0;
  moves_ = nullptr;
  if (a < 0 || b < 0) return false;
  fill(L, ls, a, R, rs, b, false, flank);
  const int32_t cap = a + b + 1;
  ensure_bk(cap, names.bk);
  int32_t* bk = bk_.data();

  int32_t r = s_ - 1;
  int32_t c = D_ + (len_long_ - len_short_);
  int32_t st = mt_[r][c] >= in_[r][c] ? kStateMt : kStateIn;
  bk[0] = st == kStateMt ? 1 : 2;
  int32_t n = 1;
  while (r > 0) {
    const int32_t before = st;
    const int32_t code = step(r, c, st);
    if (code == 0 || n >= cap) {
      warn(names.warn, before == kStateMt ? 1 : 2);
      return false;
    }
    bk[n++] = code;
  }
  // Leading gap: the letters left in the part that is ahead, stored so that the gap reads
  // opening first in the forward direction.
  const int32_t g = c > D_ ? c - D_ : D_ - c;
  if (g > 0) {
    const bool ahead_L = (c > D_) ? longer_is_L_ : !longer_is_L_;
    if (n + g > cap) {
      warn(names.warn, 2);
      return false;
    }
    for (int32_t k = 0; k < g - 1; ++k) bk[n++] = ahead_L ? kMoveExtL : kMoveExtR;
    bk[n++] = ahead_L ? kMoveOpenL : kMoveOpenR;
  }
  std::reverse(bk + 1, bk + n);
  moves_ = bk + 1;
  count_ = n - 1;
  return true;
}

void AlignCore::align_left(const uint8_t* L, int32_t le, int32_t a, const uint8_t* R, int32_t re,
                           int32_t b, const PieceNames& names) {
  count_ = 0;
  moves_ = nullptr;
  if (a <= 0 || b <= 0) return;
  fill(L, le, a, R, re, b, true, true);
  const int32_t cap = a + b + 1;
  ensure_bk(cap, names.bk);
  int32_t* bk = bk_.data();
  moves_ = bk;

  int32_t c = D_ + (len_long_ - len_short_);
  int32_t st = mt_[s_ - 1][c] >= in_[s_ - 1][c] ? kStateMt : kStateIn;
  // The MA's first column is an aligned pair of the parts' first letters.
  int32_t n = 0;
  bk[n++] = kMovePairFromMt;
  int32_t r = s_ - 2;
  while (r > 0) {
    const int32_t before = st;
    const int32_t code = step(r, c, st);
    if (code == 0 || n >= cap) {
      warn(names.warn, before == kStateMt ? 1 : 2);
      count_ = n;
      return;
    }
    bk[n++] = code;
  }
  // The letters left in the part ahead form one gap next to the tuple.
  const int32_t g = c > D_ ? c - D_ : D_ - c;
  if (g > 0 && n + g <= cap) {
    const bool ahead_L = (c > D_) ? longer_is_L_ : !longer_is_L_;
    bk[n++] = ahead_L ? kMoveOpenL : kMoveOpenR;
    for (int32_t k = 0; k < g - 1; ++k) bk[n++] = ahead_L ? kMoveExtL : kMoveExtR;
  }
  count_ = n;
}

}  // namespace vrim
