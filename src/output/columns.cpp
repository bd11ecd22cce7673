#include "output/columns.h"

#include <algorithm>

#include "output/align_core.h"
#include "sequence/codes.h"

namespace vrim {

namespace {

// The columns as letters, and their score: a gap column opens a run unless the column
// before it is a gap in the same row.
struct RowSink {
  const uint8_t* L;
  const uint8_t* R;
  const RunContext& run;
  AlignedRows& rows;
  enum { kPair, kGapL, kGapR } last = kPair;
  void pair(int32_t li, int32_t ri) {
    rows.first.push_back(code_letters[L[li]]);
    rows.second.push_back(code_letters[R[ri]]);
    rows.score += run.gv_score_matrix[L[li]][R[ri]];
    last = kPair;
  }
  void gap(bool same_run) {
    rows.score += same_run ? run.opt->gp_gap_extend : run.opt->gp_gap_open;
    rows.gap_openings += !same_run;
  }
  void gap_L(int32_t li, bool) {
    rows.first.push_back(code_letters[L[li]]);
    rows.second.push_back('-');
    gap(last == kGapL);
    last = kGapL;
  }
  void gap_R(int32_t ri, bool) {
    rows.first.push_back('-');
    rows.second.push_back(code_letters[R[ri]]);
    gap(last == kGapR);
    last = kGapR;
  }
};

// The same pieces, in the same order and with the same core, as the text view.
const WalkNames kRowNames{{"alignment_columns_left()", "alignment_columns_left()"},
                          {"alignment_columns()", "alignment_columns()"},
                          {"alignment_columns_right()", "alignment_columns_right()"},
                          "* Warning : \"alignment_columns() 3\"",
                          "* Warning : \"alignment_columns_right() 3\""};

// Complement of each letter the text view can show, by letter.
char ComplementLetter(char c) {
  // The position found is the letter's code and so its index in code_complement; a character
  // outside the 32 letters comes back unchanged.
  const char* at = std::find(code_letters, code_letters + 32, c);
  if (at == code_letters + 32) return c;
  return code_letters[code_complement[at - code_letters]];
}

}  // namespace

void CollectColumns(const uint8_t* first, const uint8_t* second, const MA* ma, AlignCore& core,
                    const RunContext& run, AlignedRows& rows) {
  rows.first.clear();
  rows.second.clear();
  rows.score = 0;
  rows.gap_openings = 0;
  RowSink sink{first, second, run, rows};
  PieceWalk<RowSink> w{first, second, sink, core, kRowNames};
  walk_MA(ma, w);
}

void ReverseComplementRow(std::string& row) {
  std::reverse(row.begin(), row.end());
  for (char& c : row)
    if (c != '-') c = ComplementLetter(c);
}

}  // namespace vrim
