// The banded affine-gap tables of one piece (a flank or a gap region), rows 1 onwards; the
// plain kernel and an AVX2 one compute the same integers.
//
// Cell (r, c) holds the best score with r letters of the shorter part consumed and the
// longer part r + (c - D) letters ahead of it (D: the origin column). Along a row, below D
// the shorter part's letter moves and the longer part's stays; from D on it is the other way
// round. So the kernels read the longer part forward and the shorter part backwards, and
// the letters of a row lie side by side in both.
#pragma once
#include <climits>
#include <cstdint>

#include "base/int_table.h"

namespace vrim {

// Columns of slack before column 0 and after the last column of every row, where the
// vector kernel's blocks may overhang; nothing reads what is written there.
inline constexpr int32_t kBandSlack = 8;

struct BandFillJob {
  int32_t* mt;  // row 0, column 0 of the pair table; row r at mt + r * stride
  int32_t* in;  // same for the gap table
  int32_t stride;
  int32_t rows;    // letters of the shorter part + 1
  int32_t cols;    // C
  int32_t origin;  // D >= 1, C >= D + 2
  int32_t len_long, len_short;
  int32_t open, ext;
  const int32_t* matrix;  // 32 x 32, [letter of L][letter of R]
  bool longer_is_L;
  // longer[k]: the k-th letter of the longer part in the piece's order; shorter_rev[j]: the
  // shorter part's letter len_short - 1 - j. Both readable kBandSlack + cols letters beyond
  // each end (those letters take part only in cells that are not kept).
  const uint8_t* longer;
  const uint8_t* shorter_rev;
  // Column whose cells pair a letter with itself (a self comparison), or -1.
  int32_t self_col;
};

// What the vector kernel shifts in at the band's edges: below every cell, and far enough
// above the end of the 32-bit range that the few gap costs a lane gathers from it (one
// opening and up to sixteen extensions) do not overflow.
inline int64_t BandFloor(int32_t open, int32_t ext) {
  return int64_t{INT32_MIN} - 16 * int64_t{ext} - int64_t{open};
}

// Whether the vector kernel's integers stay exact with these gap costs: every cell is at
// least open + 2 x minus infinity, which must lie above the floor.
inline bool BandFitsVector(int32_t open, int32_t ext) {
  if (open > 0 || ext > 0) return false;
  const int64_t lowest_cell = 2 * int64_t{ALIGN_MINUS_INF} + open;
  return BandFloor(open, ext) < lowest_cell;
}

// Rows 1 .. rows - 1 from row 0, which the caller has written.
void FillBandPlain(const BandFillJob& job);
void FillBandAvx2(const BandFillJob& job);

}  // namespace vrim
