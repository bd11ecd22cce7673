// Banded affine-gap recomputation of the pieces of an MA, shared by the statistics, the
// text view and the PSL block columns. Each family only says what it does with a column.
#pragma once
#include <cstdint>
#include <vector>

#include "assembly/ma.h"
#include "base/int_table.h"
#include "base/messages.h"
#include "output/band_fill.h"
#include "sequence/run_context.h"

namespace vrim {

// Move codes: one column of the alignment and the table the cell before it lies in.
enum MoveCode : int32_t {
  kMovePairFromMt = 1,
  kMovePairFromIn = 2,
  kMoveOpenL = 3,  // gap column holding a first-sequence letter, opening
  kMoveOpenR = 4,  // gap column holding a second-sequence letter, opening
  kMoveExtL = 5,
  kMoveExtR = 6,
};

// Names that a piece writer uses in its warnings and its move-buffer failure message.
struct PieceNames {
  const char* warn;  // "<routine>()", the warning number is appended
  const char* bk;    // routine named when the move buffer cannot be allocated
};

// The tables of one piece and the moves found by its traceback. Each user (a strand's
// statistics, the output) holds one instance, which keeps its storage between pieces, so
// steady state allocates nothing.
class AlignCore {
 public:
  explicit AlignCore(const RunContext& run) : run_(&run) {}

  // Gap region (flank = false) or right flank (flank = true): the a letters of L from ls
  // and the b letters of R from rs. On success the columns are in moves()[0..count) in
  // forward order and the result is true; after warning 1 or 2 the piece yields nothing.
  bool align_forward(const uint8_t* L, int32_t ls, int32_t a, const uint8_t* R, int32_t rs,
                     int32_t b, bool flank, const PieceNames& names);

  // Left flank: the a letters of L before le and the b letters of R before re (a, b >= 1),
  // aligned backwards from the first tuple. The columns found, in forward order from the
  // MA's begin, are in moves()[0..count); after a warning only those found before it.
  void align_left(const uint8_t* L, int32_t le, int32_t a, const uint8_t* R, int32_t re, int32_t b,
                  const PieceNames& names);

  const int32_t* moves() const { return moves_; }
  int32_t count() const { return count_; }

 private:
  void fill(const uint8_t* L, int32_t l0, int32_t a, const uint8_t* R, int32_t r0, int32_t b,
            bool reversed, bool flank);
  // The piece's parts in the order the kernels read them (band_fill.h), in letters_: the
  // longer part forward and the shorter one reversed.
  struct PieceLetters {
    const uint8_t* longer;
    const uint8_t* shorter_rev;
  };
  PieceLetters load_letters();
  // The column whose cells pair a letter with itself when both parts lie in one text (-1:
  // none in the band): x - y is the same in every cell of a column.
  int32_t self_column() const;
  // Column 0 of row r; each row has kBandSlack columns of slack on either side.
  int32_t* mt(int32_t r) { return mt_.cells.data() + int64_t{r} * stride_ + kBandSlack; }
  int32_t* in(int32_t r) { return in_.cells.data() + int64_t{r} * stride_ + kBandSlack; }
  const int32_t* mt(int32_t r) const {
    return mt_.cells.data() + int64_t{r} * stride_ + kBandSlack;
  }
  const int32_t* in(int32_t r) const {
    return in_.cells.data() + int64_t{r} * stride_ + kBandSlack;
  }
  int32_t score_at(int32_t r, int32_t c) const;
  void ensure_bk(int32_t n, const char* fn);
  // One step of the traceback from (r, c) in state st; returns the move code or 0 when no
  // predecessor reproduces the cell (warning 1 in state mt, 2 in state in).
  int32_t step(int32_t& r, int32_t& c, int32_t& st) const;
  // Letters of each part consumed at the cell in row r, column c of a table whose origin
  // diagonal is column d.
  void cell_xy(int32_t r, int32_t c, int32_t d, int32_t& x, int32_t& y) const {
    const int32_t u = c >= d ? r + c - d : r;  // letters of the longer part
    const int32_t v = c >= d ? r : r + d - c;  // letters of the shorter part
    x = longer_is_L_ ? u : v;
    y = longer_is_L_ ? v : u;
  }
  // Letter index (in the text) of the k-th letter (0-based) of each part.
  int32_t lidx(int32_t k) const { return reversed_ ? l0_ - 1 - k : l0_ + k; }
  int32_t ridx(int32_t k) const { return reversed_ ? r0_ - 1 - k : r0_ + k; }

  const RunContext* run_;
  IntTable mt_;
  IntTable in_;
  std::vector<int32_t> bk_;
  std::vector<uint8_t> letters_;
  int32_t stride_ = 0;
  int32_t* moves_ = nullptr;
  int32_t count_ = 0;
  // Current piece.
  const uint8_t* L_ = nullptr;
  const uint8_t* R_ = nullptr;
  int32_t l0_ = 0, r0_ = 0;
  bool reversed_ = false;
  bool longer_is_L_ = true;
  int32_t len_long_ = 0, len_short_ = 0;
  int32_t D_ = 0;  // column of the origin diagonal
  int32_t C_ = 0;  // columns
  int32_t s_ = 0;  // rows
};

// Replays moves[0..n) in forward order from L position li and R position ri, calling
// sink.pair(li, ri), sink.gap_L(li, opening) and sink.gap_R(ri, opening). A code outside
// 1..6 gives warning 3 of warn (when warn is not null) and is skipped.
template <class Sink>
inline void replay_moves(const int32_t* moves, int32_t n, int32_t li, int32_t ri, Sink& sink,
                         const char* warn3) {
  for (int32_t k = 0; k < n; ++k) {
    switch (moves[k]) {
      case kMovePairFromMt:
      case kMovePairFromIn:
        sink.pair(li, ri);
        ++li;
        ++ri;
        break;
      case kMoveOpenL:
      case kMoveExtL:
        sink.gap_L(li, moves[k] == kMoveOpenL);
        ++li;
        break;
      case kMoveOpenR:
      case kMoveExtR:
        sink.gap_R(ri, moves[k] == kMoveOpenR);
        ++ri;
        break;
      default:
        if (warn3) ProtocolMessage(warn3);
        break;
    }
  }
}

// Names a column consumer gives its three piece kinds, and the warnings of a bad move code
// in a gap region or a right flank.
struct WalkNames {
  PieceNames left, gap, right;
  const char* gap_warn3;
  const char* right_warn3;
};

// The visitor of walk_MA shared by the column consumers: each flank and gap region is
// aligned by core and its columns replayed into sink; an ungapped run goes to
// sink.tuple(ls, rs, size) when the sink has one, else column by column to sink.pair.
template <class Sink>
struct PieceWalk {
  const uint8_t* L;
  const uint8_t* R;
  Sink& sink;
  AlignCore& core;
  const WalkNames& names;

  void left(int32_t le, int32_t a, int32_t re, int32_t b) {
    core.align_left(L, le, a, R, re, b, names.left);
    replay_moves(core.moves(), core.count(), le - a, re - b, sink, nullptr);
  }
  void tuple(int32_t ls, int32_t rs, int32_t z) {
    if constexpr (requires { sink.tuple(ls, rs, z); }) {
      sink.tuple(ls, rs, z);
    } else {
      for (int32_t k = 0; k < z; ++k) sink.pair(ls + k, rs + k);
    }
  }
  void gap(int32_t ls, int32_t a, int32_t rs, int32_t b) {
    if (core.align_forward(L, ls, a, R, rs, b, false, names.gap))
      replay_moves(core.moves(), core.count(), ls, rs, sink, names.gap_warn3);
  }
  void right(int32_t ls, int32_t a, int32_t rs, int32_t b) {
    if (core.align_forward(L, ls, a, R, rs, b, true, names.right))
      replay_moves(core.moves(), core.count(), ls, rs, sink, names.right_warn3);
  }
};

// Walks the pieces of an MA in order. The visitor gets:
//   left(le, a, re, b)        left flank, both lengths positive
//   tuple(ls, rs, size)       an ungapped run
//   gap(ls, a, rs, b)         between two tuples, lengths may be 0
//   right(ls, a, rs, b)       right flank, both lengths positive
template <class Visitor>
inline void walk_MA(const MA* ma, Visitor& v) {
  const Tuple* t = ma->tuples;
  if (!t) return;
  {
    int32_t rs = t->end_R - t->size;
    int32_t ls = rs - t->diag;
    int32_t a = ls - ma->begin_L;
    int32_t b = rs - ma->begin_R;
    if (a > 0 && b > 0) v.left(ls, a, rs, b);
  }
  for (;;) {
    int32_t re = t->end_R;
    int32_t le = re - t->diag;
    v.tuple(le - t->size, re - t->size, t->size);
    const Tuple* n = t->next;
    if (!n) {
      int32_t a = ma->end_L - le;
      int32_t b = ma->end_R - re;
      if (a > 0 && b > 0) v.right(le, a, re, b);
      return;
    }
    int32_t nrs = n->end_R - n->size;
    int32_t nls = nrs - n->diag;
    // Tuples of an MA are ordered and disjoint; a crossing pair has no region between.
    if (nls >= le && nrs >= re) v.gap(le, nls - le, re, nrs - re);
    t = n;
  }
}

}  // namespace vrim
