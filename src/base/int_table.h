// Two-dimensional tables of 32-bit ints in one block, and the minus infinity of the
// dynamic-programming tables.
#pragma once
#include <cstdint>
#include <vector>

namespace vrim {

// Far below any real score, yet a few costs can be added to it without overflow.
inline constexpr int32_t ALIGN_MINUS_INF = static_cast<int32_t>(0xc1000000u);

// R x C cells in row-major order, one allocation; row i starts at cells + i * C.
struct IntTable {
  std::vector<int32_t> cells;
  int32_t rows = 0;
  int32_t cols = 0;
  int32_t* operator[](int64_t r) { return cells.data() + r * cols; }
  const int32_t* operator[](int64_t r) const { return cells.data() + r * cols; }
};

// Makes an R x C table with every cell set to v; on allocation failure ends the process
// with the "itable" / "int_directtable()" allocation message.
IntTable int_directtable(int32_t rows, int32_t cols, int32_t v);
// Same, reusing table's storage when it is large enough (no allocation in steady state).
void int_directtable_reuse(IntTable& table, int32_t rows, int32_t cols, int32_t v);
// An R x C shape on table's storage (grown when too small, with the same failure message);
// the cells keep whatever they held: for callers that write every cell they read.
void int_directtable_shape(IntTable& table, int32_t rows, int32_t cols);

}  // namespace vrim
