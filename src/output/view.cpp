/*
 * Prints an alignment as blocks of five lines: ruler, letters, marks, letters, ruler. The walk
 * hands its columns to a sink, which works out letters, mark and labels and appends them to the
 * current block. A block is written as soon as its 80th column arrives, and a last flush writes
 * the remainder. The rulers depend on zeroed buffers, since a NUL cell means that no label covers
 * it yet.
 */
#include "output/view.h"

#include <cstdio>
#include <cstring>

#include "output/align_core.h"
#include "output/display.h"
#include "sequence/codes.h"
#include "sequence/seqdata.h"

namespace vrim {

namespace {

inline uint32_t fold(uint8_t code) {
  uint32_t f = code & 15u;
  return f == 7u ? 3u : f;
}

// Codes that differ by exactly 2 after folding get a colon: 1 and 3, or 1 and 7, since 7 folds to
// 3.
inline char mark_of(uint8_t x, uint8_t y) {
  const uint32_t d = fold(x) ^ fold(y);
  return d == 0 ? '|' : (d == 2 ? ':' : '.');
}

// A label is placed only if its last digit lands at index 79 or before: 120 fits at k = 76 but not
// at 77. Later columns leave its digits alone because only NUL cells are blanked.
void ruler_put(char* ruler, int32_t k, bool letter, int32_t pos) {
  if (letter && pos % 10 == 0 && decimal_width(pos) + k <= 79) {
    std::snprintf(ruler + k, static_cast<size_t>(81 - k), "|%ld", static_cast<long>(pos));
  } else if (ruler[k] == '\0') {
    ruler[k] = ' ';
  }
}

// A label crossing the block's end disappears whole.
void ruler_cut(char* ruler, int32_t n) {
  if (ruler[n] == '\0') return;
  if (ruler[n] == ' ') {
    ruler[n] = '\0';
    return;
  }
  // Backs up to the space before the label's bar and ends the ruler there; with no such space the
  // whole ruler is dropped.
  int32_t i = n - 1;
  while (i >= 1 && ruler[i] != ' ') --i;
  ruler[i >= 1 ? i : 0] = '\0';
}

// Columns of one MA: the first-sequence labels of a reverse MA count down from S.
struct ViewSink {
  ViewBlock& v;
  const uint8_t* L;
  const uint8_t* R;
  bool reverse;
  int32_t S;

  // li is 0-based: with S = 100, a reverse MA labels li = 0 as 100 and li = 99 as 1.
  int32_t lpos(int32_t li) const { return reverse ? S - li : li + 1; }
  void pair(int32_t li, int32_t ri) {
    display_column(v, code_letters[L[li]], lpos(li), mark_of(L[li], R[ri]), code_letters[R[ri]],
                   ri + 1);
  }
  void gap_L(int32_t li, bool) { display_column(v, code_letters[L[li]], lpos(li), ' ', '-', 0); }
  void gap_R(int32_t ri, bool) { display_column(v, '-', 0, ' ', code_letters[R[ri]], ri + 1); }
};

const WalkNames kViewNames{
    {"display_left_alignment_SG_Border_noflush()", "display_left_alignment_SG_Border_noflush()"},
    {"display_alignment_SG_Border_noflush()", "display_alignment_SG_Border_noflush()"},
    {"display_right_alignment_SG_Border_noflush()", "display_right_alignment_SG_Border_noflush()"},
    "* Warning : \"display_alignment_SG_Border_noflush() 3\"",
    "* Warning : \"display_right_alignment_SG_Border_noflush() 3\""};

}  // namespace

int32_t decimal_width(int64_t n) {
  int32_t w = n < 0 ? 1 : 0;
  // Adding 1 before negating keeps the smallest int64_t from overflowing.
  uint64_t m = n < 0 ? static_cast<uint64_t>(-(n + 1)) + 1u : static_cast<uint64_t>(n);
  do {
    ++w;
    m /= 10u;
  } while (m != 0);
  return w;
}

void display_column(ViewBlock& v, char lchar, int32_t lpos, char mark, char rchar, int32_t rpos) {
  const int32_t k = v.view_col;
  ruler_put(v.view_ruler_L, k, lchar != '-', lpos);
  ruler_put(v.view_ruler_R, k, rchar != '-', rpos);
  v.view_seq_L[k] = lchar;
  v.view_marks[k] = mark;
  v.view_seq_R[k] = rchar;
  if (++v.view_col == 80) display_flush(v);
}

void display_flush(ViewBlock& v) {
  const int32_t n = v.view_col;
  if (n == 0) return;
  ruler_cut(v.view_ruler_L, n);
  ruler_cut(v.view_ruler_R, n);
  char* lines[5] = {v.view_ruler_L, v.view_seq_L, v.view_marks, v.view_seq_R, v.view_ruler_R};
  FILE* out = v.out ? v.out : stdout;
  for (char* line : lines) {
    line[n] = '\0';
    std::fputs(line, out);
    std::fputc('\n', out);
  }
  std::fputc('\n', out);
  for (char* line : lines) std::memset(line, 0, 81);
  v.view_col = 0;
}

void display_MA(const uint8_t* first, const uint8_t* second, const MA* ma, ViewBlock& v,
                AlignCore& core, const SeqData* seq1) {
  int32_t S = 0;
  if (ma->reverse && seq1 && ma->chunk_L >= 0 && ma->chunk_L < seq1->nbchunks)
    S = seq1->chunksize[ma->chunk_L];
  ViewSink sink{v, first, second, ma->reverse != 0, S};
  PieceWalk<ViewSink> w{first, second, sink, core, kViewNames};
  walk_MA(ma, w);
  display_flush(v);
}

}  // namespace vrim
