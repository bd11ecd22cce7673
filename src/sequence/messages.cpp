#include "sequence/messages.h"

#include <cstdlib>
#include <ctime>

namespace vrim {

void ProtocolMessage(const char* text) {
  if (gv_progress_pending) std::fputc('\n', stderr);
  std::fputs(text, stderr);
  std::fputs(" \n", stderr);
  gv_progress_pending = 0;
}

void ErrorExit() {
  std::fflush(nullptr);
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
  // CLOCKS_PER_SEC is 1e6 on every POSIX system.
  return static_cast<int64_t>(std::clock());
}

}  // namespace vrim
