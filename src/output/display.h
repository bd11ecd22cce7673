// The six output formats of the result list.
#pragma once
#include <cstdint>
#include <cstdio>

#include "assembly/ma.h"
#include "sequence/run_context.h"

namespace vrim {

// Writes the result list in the -d format of run's options to the -o stream (standard
// output when there is none).
void display_MA_list(MA* head, const RunContext& run);
int32_t count_lowercase(const uint8_t* text, int32_t start, int32_t count);
int32_t count_N(const uint8_t* text, int32_t start, int32_t count);

}  // namespace vrim
