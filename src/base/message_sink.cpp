/*
 * Carries the messages of the stages to the error stream, either at once or through a recording
 * sink that holds them until their turn. The Emit routines use the calling thread's sink and fall
 * back to the writers when it has none. A sink records under its mutex until GoLive writes the
 * backlog; Take instead hands the events over for a later Replay.
 */
#include "base/message_sink.h"

#include <chrono>
#include <cstdio>
#include <thread>

#include "base/messages.h"

namespace vrim {

namespace {

[[noreturn]] void StopThread() {
  for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
}

}  // namespace

void WriteDot() {
  std::fputc('.', stderr);
  gv_progress_pending = 1;
  std::fflush(nullptr);
}

void WriteProtocolMessage(const char* text) {
  if (gv_progress_pending) std::fputc('\n', stderr);
  std::fputs(text, stderr);
  std::fputs(" \n", stderr);
  gv_progress_pending = 0;
}

void WriteEvent(const MessageEvent& e) {
  switch (e.kind) {
    case MessageKind::kDot:
      WriteDot();
      return;
    case MessageKind::kProtocol:
      WriteProtocolMessage(e.text.c_str());
      return;
    case MessageKind::kText:
      std::fputs(e.text.c_str(), stderr);
      return;
    case MessageKind::kTextFlushed:
      std::fputs(e.text.c_str(), stderr);
      std::fflush(nullptr);
      return;
    case MessageKind::kFatal:
      WriteProtocolMessage(e.text.c_str());
      ErrorExit();
    case MessageKind::kFatalRaw:
      std::fputs(e.text.c_str(), stderr);
      ErrorExit();
  }
}

bool MessageSink::Live() {
  std::lock_guard<std::mutex> lock(mutex_);
  return live_;
}

void MessageSink::Put(MessageKind kind, const char* text) {
  {
    // The lock ends with this block: a thread that stopped while holding it would block GoLive and
    // Take forever.
    std::lock_guard<std::mutex> lock(mutex_);
    if (live_) {
      WriteEvent(MessageEvent{kind, text ? text : ""});
      return;
    }
    events_.push_back(MessageEvent{kind, text ? text : ""});
  }
  if (!IsFatal(kind)) return;
  if (on_fatal) on_fatal();
  StopThread();
}

void MessageSink::GoLive() {
  std::lock_guard<std::mutex> lock(mutex_);
  // Written under the lock, so that a concurrent Put cannot slip its message in ahead of the
  // backlog.
  for (const MessageEvent& e : events_) WriteEvent(e);
  events_.clear();
  live_ = true;
}

std::vector<MessageEvent> MessageSink::Take() {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<MessageEvent> out;
  out.swap(events_);
  return out;
}

void MessageSink::Replay(const std::vector<MessageEvent>& events) {
  // Each Put takes the lock itself, so it must not be held here; a fatal event ends the loop,
  // since its Put never returns.
  for (const MessageEvent& e : events) Put(e.kind, e.text.c_str());
}

void ReplayThrough(MessageSink* sink, const std::vector<MessageEvent>& events) {
  if (sink) {
    sink->Replay(events);
    return;
  }
  for (const MessageEvent& e : events) WriteEvent(e);
}

void EmitDot() {
  if (MessageSink* s = tl_message_sink)
    s->Put(MessageKind::kDot, nullptr);
  else
    WriteDot();
}

void EmitText(const char* text, bool flush) {
  const MessageKind kind = flush ? MessageKind::kTextFlushed : MessageKind::kText;
  if (MessageSink* s = tl_message_sink)
    s->Put(kind, text);
  else
    WriteEvent(MessageEvent{kind, text});
}

bool MessagesLive() {
  MessageSink* s = tl_message_sink;
  return s == nullptr || s->Live();
}

}  // namespace vrim
