// Processor clock of the CPU-time report.
#pragma once
#include <cstdint>

namespace vrim {

// Processor clock in ticks of 1e-6 s (the CPU-time counters are 64-bit).
int64_t ProcessorClock();

}  // namespace vrim
