// Text view of an alignment in blocks of 80 columns.
#pragma once
#include <cstdint>

#include "assembly/ma.h"

namespace vrim {

void display_MA(const uint8_t* first, const uint8_t* second, const MA* ma);

// The five line buffers of the current block (80 columns and a NUL) and its column count.
inline char view_ruler_L[81];
inline char view_seq_L[81];
inline char view_marks[81];
inline char view_seq_R[81];
inline char view_ruler_R[81];
inline int32_t view_col = 0;

// Appends one column; a '-' letter gets no label. Flushes when the block reaches 80.
void display_column(char lchar, int32_t lpos, char mark, char rchar, int32_t rpos);
// Writes the current block, if it has a column, and empties the buffers.
void display_flush();
// Characters of n written in decimal.
int32_t decimal_width(int64_t n);

}  // namespace vrim
