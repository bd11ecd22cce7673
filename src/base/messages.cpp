#include "base/messages.h"

#include <atomic>
#include <cstdlib>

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

}  // namespace vrim
