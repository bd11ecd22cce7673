#include "base/clock.h"

#include <time.h>

namespace vrim {

int64_t ThreadProcessorTicks() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<int64_t>(t.tv_sec) * 1000000 + t.tv_nsec / 1000;
}

int64_t ProcessorClock::Read() {
  // Reading the processor clock is a system call of about a microsecond, which dominates
  // stages that are themselves that short (a second file of a million tiny records reads it
  // millions of times). Within 50 us of wall time since the last reading the process cannot
  // have used more than 50 us of processor time, so the last reading is returned: the
  // elapsed ticks are charged at the next real reading, and the totals stay exact.
  using Wall = std::chrono::steady_clock;
  const Wall::time_point now = Wall::now();
  if (last_ticks_ >= 0 && now - last_wall_ < std::chrono::microseconds(50)) return last_ticks_;
  last_wall_ = now;
  last_ticks_ = ThreadProcessorTicks();
  return last_ticks_;
}

}  // namespace vrim
