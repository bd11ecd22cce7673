// Text view of an alignment in blocks of 80 columns.
#pragma once
#include <cstdint>
#include <cstdio>

#include "assembly/ma.h"
#include "output/align_core.h"
#include "sequence/seqdata.h"

namespace vrim {

// The five line buffers of the current block (80 columns and a NUL), its column count, and
// the stream the blocks go to.
struct ViewBlock {
  char view_ruler_L[81] = {};
  char view_seq_L[81] = {};
  char view_marks[81] = {};
  char view_seq_R[81] = {};
  char view_ruler_R[81] = {};
  int32_t view_col = 0;
  FILE* out = nullptr;
};

// The alignment of ma in blocks of v, recomputed with core; seq1 gives the chunk sizes
// that the first-sequence labels of a reverse MA count down from.
void display_MA(const uint8_t* first, const uint8_t* second, const MA* ma, ViewBlock& v,
                AlignCore& core, const SeqData* seq1);

// Appends one column; a '-' letter gets no label. Flushes when the block reaches 80.
void display_column(ViewBlock& v, char lchar, int32_t lpos, char mark, char rchar, int32_t rpos);
// Writes the current block, if it has a column, and empties the buffers.
void display_flush(ViewBlock& v);
// Characters of n written in decimal.
int32_t decimal_width(int64_t n);

}  // namespace vrim
