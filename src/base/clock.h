// Processor clock of the CPU-time report.
#pragma once
#include <chrono>
#include <cstdint>

namespace vrim {

// Reads the processor clock in ticks of 1e-6 s (the CPU-time counters are 64-bit). Each
// reader keeps its own last reading, so that readers of different strands share nothing.
class ProcessorClock {
 public:
  int64_t Read();

 private:
  std::chrono::steady_clock::time_point last_wall_{};
  int64_t last_ticks_ = -1;
};

}  // namespace vrim
