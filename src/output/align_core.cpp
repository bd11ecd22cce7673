/*
 * Aligns two sequence parts within a band of diagonals and recovers the alignment as a list of
 * move codes. fill sets the band's shape, row 0 and the letter buffers, then a kernel fills two
 * score tables. step walks back from the end cell by finding the predecessor that gives exactly
 * the stored score, and align_forward and align_left collect its codes into moves_ and count_.
 * Tables, letters and moves live in the object and are reused by the next call, so the moves must
 * be read before it.
 */
#include "output/align_core.h"

#include <algorithm>
#include <cstdio>
#include <new>

#include "base/alloc.h"
#include "base/simd.h"
#include "output/band_fill.h"

namespace vrim {

namespace {

// The table the traceback stands in: mt for cells that end in an aligned pair, in for cells that
// end in a gap.
constexpr int32_t kStateMt = 0;
constexpr int32_t kStateIn = 1;

void warn(const char* name, int number) {
  char text[160];
  std::snprintf(text, sizeof text, "* Warning : \"%s %d\"", name, number);
  ProtocolMessage(text);
}

}  // namespace

// Only grows. Growth can move the buffer that moves_ points into, so the callers set moves_ after
// this call.
void AlignCore::ensure_bk(int32_t n, const char* fn) {
  if (static_cast<int64_t>(bk_.size()) >= n) return;
  Allocate("bk", fn, [&] { bk_.resize(static_cast<size_t>(n)); });
}

// Cell (r, c): v letters of the shorter part and u of the longer part consumed, the row
// being min(u, v) and the column D + (u - v).
void AlignCore::fill(const uint8_t* L, int32_t l0, int32_t a, const uint8_t* R, int32_t r0,
                     int32_t b, bool reversed, bool flank) {
  // The traceback reads the letters again through these members, so both texts must stay in place
  // until it ends.
  L_ = L;
  R_ = R;
  l0_ = l0;
  r0_ = r0;
  reversed_ = reversed;
  longer_is_L_ = !(b > a);
  len_long_ = longer_is_L_ ? a : b;
  len_short_ = longer_is_L_ ? b : a;
  const int32_t diff = len_long_ - len_short_;
  D_ = run_->gv_delta + 1;
  // With gv_delta 2 and lengths 10 and 7, D_ is 3 and C_ is 10: the end cell is in column 6, with
  // three columns beyond it as there are before D_. A flank has only 7 columns, which still hold
  // column 6; with lengths 10 and 5 the end column is 8, so C_ becomes 9.
  C_ = 2 * run_->gv_delta + 3 + (flank ? 0 : diff);
  // A flank whose end lies beyond the band still gets its end cell inside the table.
  if (D_ + diff >= C_) C_ = D_ + diff + 1;
  s_ = len_short_ + 1;

  // Every cell a later row or the traceback reads is written: row 0 here, the others by the
  // kernel. So the tables are not cleared first.
  stride_ = C_ + 2 * kBandSlack;
  int_directtable_shape(mt_, s_, stride_);
  int_directtable_shape(in_, s_, stride_);

  const int32_t open = run_->opt->gp_gap_open;
  const int32_t ext = run_->opt->gp_gap_extend;
  {
    // In row 0 one part has no letter consumed, so each cell off the origin is a single gap: three
    // columns from D_ it scores open + 2 * ext. The origin scores 0 as a pair, so that a first
    // pair or gap can start from it.
    int32_t* mt0 = mt(0);
    int32_t* in0 = in(0);
    for (int32_t c = 0; c < C_; ++c) {
      mt0[c] = ALIGN_MINUS_INF;
      const int32_t g = c > D_ ? c - D_ : D_ - c;
      in0[c] = open + ext * (g - 1);
    }
    mt0[D_] = 0;
    in0[D_] = ALIGN_MINUS_INF;
  }

  // Needs the lengths, C_ and the direction set above. The job holds bare pointers into the tables
  // and letter buffer, so none of them may be resized before the kernel returns.
  const PieceLetters letters = load_letters();
  const BandFillJob job{.mt = mt(0),
                        .in = in(0),
                        .stride = stride_,
                        .rows = s_,
                        .cols = C_,
                        .origin = D_,
                        .len_long = len_long_,
                        .len_short = len_short_,
                        .open = open,
                        .ext = ext,
                        .matrix = &run_->gv_score_matrix[0][0],
                        .longer_is_L = longer_is_L_,
                        .longer = letters.longer,
                        .shorter_rev = letters.shorter_rev,
                        .self_col = L == R ? self_column() : -1};
  // Either kernel must leave exact scores, since step tests them for equality.
  if (CpuHasAvx2() && BandFitsVector(open, ext))
    FillBandAvx2(job);
  else
    FillBandPlain(job);
}

// The column where both parts stand on the same position of one text, or -1 outside the band.
// Forward from l0_ 100 and r0_ 103, with L the longer and D_ 6, it is 9: three more letters of L
// are consumed, and both reach position 103.
int32_t AlignCore::self_column() const {
  const int64_t shift = reversed_ ? int64_t{l0_} - r0_ : int64_t{r0_} - l0_;
  const int64_t col = longer_is_L_ ? D_ + shift : D_ - shift;
  return col >= 0 && col < C_ ? static_cast<int32_t>(col) : -1;
}

// Lays out slack, longer part, twice the slack, shorter part backwards, slack, with zeros in the
// slack. Left of D_ a rising column means fewer letters of the shorter part, so storing it
// backwards lets both parts be read upwards along a row.
AlignCore::PieceLetters AlignCore::load_letters() {
  const int32_t slack = kBandSlack + C_;
  const size_t need = static_cast<size_t>(len_long_) + len_short_ + 4 * static_cast<size_t>(slack);
  if (letters_.size() < need)
    Allocate("itable", "int_directtable()", [&] { letters_.resize(need); });
  uint8_t* longer = letters_.data() + slack;
  uint8_t* shorter_rev = longer + len_long_ + 2 * slack;
  std::fill(longer - slack, longer, uint8_t{0});
  std::fill(longer + len_long_, shorter_rev, uint8_t{0});
  std::fill(shorter_rev + len_short_, shorter_rev + len_short_ + slack, uint8_t{0});
  const uint8_t* text_long = longer_is_L_ ? L_ : R_;
  const uint8_t* text_short = longer_is_L_ ? R_ : L_;
  const int32_t start_long = longer_is_L_ ? l0_ : r0_;
  const int32_t start_short = longer_is_L_ ? r0_ : l0_;
  // Reversed parts end just before their start index and are read leftward. The shorter one is
  // then turned twice, so it is copied in text order: start 50 and length 10 give letters 40 to
  // 49.
  if (reversed_) {
    for (int32_t k = 0; k < len_long_; ++k) longer[k] = text_long[start_long - 1 - k];
    for (int32_t j = 0; j < len_short_; ++j)
      shorter_rev[j] = text_short[start_short - len_short_ + j];
  } else {
    std::copy(text_long + start_long, text_long + start_long + len_long_, longer);
    for (int32_t j = 0; j < len_short_; ++j)
      shorter_rev[j] = text_short[start_short + len_short_ - 1 - j];
  }
  return {longer, shorter_rev};
}

int32_t AlignCore::score_at(int32_t r, int32_t c) const {
  int32_t x, y;
  cell_xy(r, c, D_, x, y);
  return run_->gv_score_matrix[L_[lidx(x - 1)]][R_[ridx(y - 1)]];
}

// Moves r, c and st to the predecessor and returns the move's code, or 0 if no predecessor
// explains the score. Needs r of at least 1. On equal scores a pair from mt wins, then a gap
// opening, then an extension. Sums are 64-bit so that adding to ALIGN_MINUS_INF cannot overflow.
int32_t AlignCore::step(int32_t& r, int32_t& c, int32_t& st) const {
  if (st == kStateMt) {
    const int64_t cell = mt(r)[c];
    const int64_t p = score_at(r, c);
    if (cell == p + mt(r - 1)[c]) {
      --r;
      return kMovePairFromMt;
    }
    if (cell == p + in(r - 1)[c]) {
      --r;
      st = kStateIn;
      return kMovePairFromIn;
    }
    return 0;
  }
  const int64_t cell = in(r)[c];
  const bool has_long = c >= 1;
  const bool has_short = c + 1 < C_;
  // The row is the smaller consumed count, so giving back a letter of the part that is ahead keeps
  // the row, and otherwise the row falls by one.
  const int32_t rl = c > D_ ? r : r - 1;  // row of the longer-part predecessor
  const int32_t rs = c < D_ ? r : r - 1;  // row of the shorter-part predecessor
  const int32_t open = run_->opt->gp_gap_open;
  const int32_t ext = run_->opt->gp_gap_extend;
  const int32_t long_open = longer_is_L_ ? kMoveOpenL : kMoveOpenR;
  const int32_t short_open = longer_is_L_ ? kMoveOpenR : kMoveOpenL;
  if (has_long && static_cast<int64_t>(mt(rl)[c - 1]) + open == cell) {
    r = rl;
    --c;
    st = kStateMt;
    return long_open;
  }
  if (has_short && static_cast<int64_t>(mt(rs)[c + 1]) + open == cell) {
    r = rs;
    ++c;
    st = kStateMt;
    return short_open;
  }
  if (has_long && static_cast<int64_t>(in(rl)[c - 1]) + ext == cell) {
    r = rl;
    --c;
    // Relies on each extension code being its opening code plus 2; st stays in the gap table.
    return long_open + 2;
  }
  if (has_short && static_cast<int64_t>(in(rs)[c + 1]) + ext == cell) {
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
  // Each move consumes at least one letter, so a + b moves and the start mark in bk[0] fit.
  const int32_t cap = a + b + 1;
  ensure_bk(cap, names.bk);
  int32_t* bk = bk_.data();

  int32_t r = s_ - 1;
  int32_t c = D_ + (len_long_ - len_short_);
  int32_t st = mt(r)[c] >= in(r)[c] ? kStateMt : kStateIn;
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
    // Written backwards because the list is reversed below: lengths 3 and 0 store two extensions
    // and an opening, which then read opening, extension, extension.
    for (int32_t k = 0; k < g - 1; ++k) bk[n++] = ahead_L ? kMoveExtL : kMoveExtR;
    bk[n++] = ahead_L ? kMoveOpenL : kMoveOpenR;
  }
  std::reverse(bk + 1, bk + n);
  moves_ = bk + 1;
  count_ = n - 1;
  return true;
}

// The parts end at le and re and are aligned leftward from there, so the walk back from the end
// cell already yields moves from left to right and needs no reversal. Empty parts leave no moves,
// and the check also keeps s_ - 2 from going below 0.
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
  int32_t st = mt(s_ - 1)[c] >= in(s_ - 1)[c] ? kStateMt : kStateIn;
  // The MA's first column is an aligned pair of the parts' first letters.
  int32_t n = 0;
  bk[n++] = kMovePairFromMt;
  int32_t r = s_ - 2;
  while (r > 0) {
    const int32_t before = st;
    const int32_t code = step(r, c, st);
    // Unlike align_forward, a failed walk keeps the moves found so far.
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
