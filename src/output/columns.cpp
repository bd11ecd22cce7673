#include "output/columns.h"

#include <algorithm>

#include "output/align_core.h"
#include "sequence/codes.h"

namespace vrim {

namespace {

struct RowSink {
  const uint8_t* L;
  const uint8_t* R;
  AlignedRows& rows;
  void pair(int32_t li, int32_t ri) {
    rows.first.push_back(code_letters[L[li]]);
    rows.second.push_back(code_letters[R[ri]]);
  }
  void gap_L(int32_t li, bool) {
    rows.first.push_back(code_letters[L[li]]);
    rows.second.push_back('-');
  }
  void gap_R(int32_t ri, bool) {
    rows.first.push_back('-');
    rows.second.push_back(code_letters[R[ri]]);
  }
};

const PieceNames kLeftNames{"alignment_columns_left()", "alignment_columns_left()"};
const PieceNames kGapNames{"alignment_columns()", "alignment_columns()"};
const PieceNames kRightNames{"alignment_columns_right()", "alignment_columns_right()"};

// The same pieces, in the same order and with the same core, as the text view.
struct RowWalk {
  RowSink sink;
  AlignCore& core;
  void left(int32_t le, int32_t a, int32_t re, int32_t b) {
    core.align_left(sink.L, le, a, sink.R, re, b, kLeftNames);
    replay_moves(core.moves(), core.count(), le - a, re - b, sink, nullptr);
  }
  void tuple(int32_t ls, int32_t rs, int32_t z) {
    for (int32_t k = 0; k < z; ++k) sink.pair(ls + k, rs + k);
  }
  void gap(int32_t ls, int32_t a, int32_t rs, int32_t b) {
    if (core.align_forward(sink.L, ls, a, sink.R, rs, b, false, kGapNames))
      replay_moves(core.moves(), core.count(), ls, rs, sink,
                   "* Warning : \"alignment_columns() 3\"");
  }
  void right(int32_t ls, int32_t a, int32_t rs, int32_t b) {
    if (core.align_forward(sink.L, ls, a, sink.R, rs, b, true, kRightNames))
      replay_moves(core.moves(), core.count(), ls, rs, sink,
                   "* Warning : \"alignment_columns_right() 3\"");
  }
};

// Complement of each letter the text view can show, by letter.
char ComplementLetter(char c) {
  const char* at = std::find(code_letters, code_letters + 32, c);
  if (at == code_letters + 32) return c;
  return code_letters[code_complement[at - code_letters]];
}

}  // namespace

void CollectColumns(const uint8_t* first, const uint8_t* second, const MA* ma, AlignedRows& rows) {
  rows.first.clear();
  rows.second.clear();
  RowWalk w{RowSink{first, second, rows}, align_core()};
  walk_MA(ma, w);
}

void ReverseComplementRow(std::string& row) {
  std::reverse(row.begin(), row.end());
  for (char& c : row)
    if (c != '-') c = ComplementLetter(c);
}

}  // namespace vrim
