// Assembly of one finished chain of tuples into MAs.
#pragma once
#include <cstdint>

#include "assembly/assembly_state.h"
#include "assembly/ma.h"

namespace vrim {

// Turns chain into zero or more MAs appended to the strand's MA list; the chain is left empty.
int Assemble(TupleList* chain, const uint8_t* first, int32_t first_len, const uint8_t* second,
             int32_t second_len, const AssemblyStrand& f);

}  // namespace vrim
