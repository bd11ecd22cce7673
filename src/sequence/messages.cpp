#include "sequence/messages.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <ctime>

namespace vrim {

void ProtocolMessage(const char* text) {
  if (gv_progress_pending) std::fputc('\n', stderr);
  std::fputs(text, stderr);
  std::fputs(" \n", stderr);
  gv_progress_pending = 0;
}

namespace {
// Read by signal handlers, hence a plain atomic pointer.
std::atomic<void (*)()> g_exit_cleanup{nullptr};
}  // namespace

void SetExitCleanup(void (*cleanup)()) {
  g_exit_cleanup.store(cleanup);
}

void RunExitCleanup() {
  if (void (*cleanup)() = g_exit_cleanup.load()) cleanup();
}

void ErrorExit() {
  std::fflush(nullptr);
  RunExitCleanup();
  std::exit(kErrorExit);
}

void FatalMessage(const char* text) {
  ProtocolMessage(text);
  ErrorExit();
}

void FatalRaw(const char* text) {
  std::fputs(text, stderr);
  ErrorExit();
}

void AllocationError(const char* var, const char* fn) {
  std::fprintf(stderr, "* Allocation Error :\"%s\", function \"%s\"\n", var, fn);
  ErrorExit();
}

int64_t ProcessorClock() {
  // Reading the processor clock is a system call of about a microsecond, which dominates
  // stages that are themselves that short (a second file of a million tiny records reads it
  // millions of times). Within 50 us of wall time since the last reading the process cannot
  // have used more than 50 us of processor time, so the last reading is returned: the
  // elapsed ticks are charged at the next real reading, and the totals stay exact.
  using Wall = std::chrono::steady_clock;
  static Wall::time_point last_wall;
  static int64_t last_ticks = -1;
  const Wall::time_point now = Wall::now();
  if (last_ticks >= 0 && now - last_wall < std::chrono::microseconds(50)) return last_ticks;
  last_wall = now;
  // CLOCKS_PER_SEC is 1e6 on every POSIX system.
  last_ticks = static_cast<int64_t>(std::clock());
  return last_ticks;
}

}  // namespace vrim
