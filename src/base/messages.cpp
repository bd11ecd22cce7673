#include "base/messages.h"

#include <cstdlib>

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

}  // namespace vrim
