// Text view of an alignment in blocks of 80 columns.
#pragma once
#include <cstdint>

#include "assembly/ma.h"

namespace vrim {

void display_MA(const uint8_t* first, const uint8_t* second, const MA* ma);

}  // namespace vrim
