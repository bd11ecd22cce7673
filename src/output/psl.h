// The four block columns of a PSL line.
#pragma once
#include <cstdint>
#include <cstdio>

#include "assembly/ma.h"
#include "output/align_core.h"

namespace vrim {

// kind: 4 blockCount, 3 blockSizes, 1 qStarts, 2 tStarts.
// Written to out, the pieces recomputed with core.
void print_MA_PSL_field(const uint8_t* first, const uint8_t* second, const MA* ma, int kind,
                        FILE* out, AlignCore& core);

}  // namespace vrim
