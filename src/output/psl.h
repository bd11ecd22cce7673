// The four block columns of a PSL line.
#pragma once
#include <cstdint>
#include <cstdio>

#include "assembly/ma.h"
#include "output/align_core.h"

namespace vrim {

// The four block columns, numbered as the PSL writer has always numbered them.
enum class PslField : int {
  kQStarts = 1,
  kTStarts = 2,
  kBlockSizes = 3,
  kBlockCount = 4,
};

// Written to out, the pieces recomputed with core.
void print_MA_PSL_field(const uint8_t* first, const uint8_t* second, const MA* ma, PslField kind,
                        FILE* out, AlignCore& core);

}  // namespace vrim
