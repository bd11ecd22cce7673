// Assembly of one finished chain of tuples into MAs.
#pragma once
#include <cstdint>

#include "assembly/ma.h"

namespace vrim {

// Turns chain into zero or more MAs appended to f's MA list; the chain is left empty.
int Assemble(TupleList* chain, const uint8_t* first, int32_t first_len, const uint8_t* second,
             int32_t second_len, Feature* f);

}  // namespace vrim
