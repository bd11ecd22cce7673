/*
 * Shapes row-major tables over one reusable vector, either filling every cell or keeping old
 * contents.
 */
#include "base/int_table.h"

#include <new>

#include "base/alloc.h"
#include "base/messages.h"

namespace vrim {

void int_directtable_reuse(IntTable& table, int32_t rows, int32_t cols, int32_t v) {
  // Widened before multiplying, since 70000 x 70000 cells would overflow 32 bits.
  Allocate("itable", "int_directtable()",
           [&] { table.cells.assign(static_cast<size_t>(rows) * static_cast<size_t>(cols), v); });
  table.rows = rows;
  table.cols = cols;
}

void int_directtable_shape(IntTable& table, int32_t rows, int32_t cols) {
  const size_t need = static_cast<size_t>(rows) * static_cast<size_t>(cols);
  // The vector never shrinks here, so cells.size() may exceed rows * cols.
  if (table.cells.size() < need)
    Allocate("itable", "int_directtable()", [&] { table.cells.resize(need); });
  table.rows = rows;
  table.cols = cols;
}

IntTable int_directtable(int32_t rows, int32_t cols, int32_t v) {
  IntTable t;
  int_directtable_reuse(t, rows, cols, v);
  return t;
}

}  // namespace vrim
