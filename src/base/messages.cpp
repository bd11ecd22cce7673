#include "base/messages.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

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

namespace {
// Read by whichever thread fails to allocate while the driver moves on: each text on its own.
std::atomic<const char*> g_stage_what{nullptr};
std::atomic<const char*> g_stage_name{nullptr};
std::atomic<const char*> g_stage_file{nullptr};

// The stage's words after the allocation message, in place (no allocation: memory ran out).
void AppendStage(char* text, size_t size) {
  const char* what = g_stage_what.load();
  if (!what) return;
  const char* name = g_stage_name.load();
  const char* file = g_stage_file.load();
  size_t used = std::strlen(text);
  auto add = [&](const char* form, const char* part) {
    if (used + 1 >= size) return;
    const int n = std::snprintf(text + used, size - used, form, part);
    if (n > 0) used = std::min(size - 1, used + static_cast<size_t>(n));
  };
  add(" while %s", what);
  if (name) add(" \"%s\"", name);
  if (file) add(" of \"%s\"", file);
}
}  // namespace

void SetRunStage(const char* what, const char* name, const char* file) {
  g_stage_name.store(name);
  g_stage_file.store(file);
  g_stage_what.store(what);
}

void AllocationError(const char* var, const char* fn) {
  // The line is made on the stack: the heap may be out of room.
  char text[1024];
  std::snprintf(text, sizeof text - 1, "* Allocation Error :\"%s\", function \"%s\"", var, fn);
  AppendStage(text, sizeof text - 1);
  std::strcat(text, "\n");
  if (MessageSink* s = tl_message_sink) s->Put(MessageKind::kFatalRaw, text);
  std::fputs(text, stderr);
  ErrorExit();
}

}  // namespace vrim
