// Processor clock of the CPU-time report.
#pragma once
#include <chrono>
#include <cstdint>

namespace vrim {

// Processor time of the calling thread so far, in ticks of 1e-6 s (one system call): for work
// done on another thread and added to a strand's counters.
int64_t ThreadProcessorTicks();

// Reads the processor time of the calling thread in ticks of 1e-6 s (the CPU-time counters
// are 64-bit). Each reader keeps its own last reading, so that readers of different strands
// share nothing. A strand's stages run on one thread at a time, and work done for it on
// other threads is timed there and added to its counters.
class ProcessorClock {
 public:
  int64_t Read();
  // The next Read is a fresh reading (the work moved to another thread).
  void Restart() { last_ticks_ = -1; }

 private:
  std::chrono::steady_clock::time_point last_wall_{};
  int64_t last_ticks_ = -1;
};

}  // namespace vrim
