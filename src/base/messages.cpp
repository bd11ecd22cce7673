/*
 * Formats and routes error messages, and ends the process when one is fatal. A thread with a sink
 * hands its text to that sink, which decides when it is written; a thread without one writes
 * directly and goes on to ErrorExit.
 */
#include "base/messages.h"

#include <unistd.h>

#include <atomic>
#include <cstdlib>

#include "base/message_sink.h"

namespace vrim {

void ProtocolMessage(const char* text) {
  if (MessageSink* s = tl_message_sink)
    s->Put(MessageKind::kProtocol, text);
  else
    WriteProtocolMessage(text);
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
  // _exit below does not flush the stdio buffers, so they are written out first.
  std::fflush(nullptr);
  RunExitCleanup();
  // Other threads may still be working on what the exit handlers would free.
  if (gv_worker_threads.load() > 0) _exit(kErrorExit);
  std::exit(kErrorExit);
}

void FatalMessage(const char* text) {
  // Put does not return from a fatal event, so the lines below run only without a sink.
  if (MessageSink* s = tl_message_sink) s->Put(MessageKind::kFatal, text);
  WriteProtocolMessage(text);
  ErrorExit();
}

void FatalRaw(const char* text) {
  if (MessageSink* s = tl_message_sink) s->Put(MessageKind::kFatalRaw, text);
  std::fputs(text, stderr);
  ErrorExit();
}

void AllocationError(const char* var, const char* fn) {
  static const char kForm[] = "* Allocation Error :\"%s\", function \"%s\"\n";
  if (MessageSink* s = tl_message_sink) {
    char text[512];
    std::snprintf(text, sizeof text, kForm, var, fn);
    s->Put(MessageKind::kFatalRaw, text);
  }
  std::fprintf(stderr, kForm, var, fn);
  ErrorExit();
}

}  // namespace vrim
