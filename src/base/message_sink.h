// Where the messages of one strand's stages go. A run of several threads works on strands and
// chains out of the order of a one-thread run; their messages must still reach the error
// stream in that order. A live sink writes at once; a recording sink keeps the messages as
// events (a dot, a protocol message, plain text), which are later written through the same
// writers, so that the progress protocol (the newline before a message that follows dots)
// comes out as in a one-thread run.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace vrim {

enum class MessageKind : uint8_t {
  kDot,          // '.', then the progress flag is set and every stream flushed
  kProtocol,     // a message under the progress protocol (" \n" appended)
  kText,         // text written unchanged
  kTextFlushed,  // text written unchanged, then every stream flushed
  kFatal,        // protocol message, then the error exit
  kFatalRaw,     // text written unchanged, then the error exit
};

inline bool IsFatal(MessageKind k) {
  return k == MessageKind::kFatal || k == MessageKind::kFatalRaw;
}

struct MessageEvent {
  MessageKind kind;
  std::string text;
};

// The writers of the error stream (the calling thread must be the one allowed to write).
void WriteDot();
void WriteProtocolMessage(const char* text);
void WriteEvent(const MessageEvent& e);  // a fatal event ends the process

class MessageSink {
 public:
  explicit MessageSink(bool live) : live_(live) {}
  MessageSink(const MessageSink&) = delete;
  MessageSink& operator=(const MessageSink&) = delete;

  bool Live();
  // Writes or records one event. A fatal event on a recording sink is recorded, then
  // on_fatal runs (it tells whoever waits for this work that it is over) and the calling
  // thread stops for good: the process ends when the event is written in its turn.
  void Put(MessageKind kind, const char* text);
  // Writes what was recorded, in order; from then on the sink writes at once.
  void GoLive();
  // The recorded events, leaving the sink empty.
  std::vector<MessageEvent> Take();
  // Puts each event through this sink, in order.
  void Replay(const std::vector<MessageEvent>& events);

  std::function<void()> on_fatal;

 private:
  std::mutex mutex_;
  bool live_;
  std::vector<MessageEvent> events_;
};

// Puts each event through sink, in order; none: writes them at once.
void ReplayThrough(MessageSink* sink, const std::vector<MessageEvent>& events);

// The sink of the work the calling thread does; none: write at once.
inline thread_local MessageSink* tl_message_sink = nullptr;

// Routes the calling thread's messages to sink for the guard's scope, then back to where
// they went before, however the scope is left: a thread never keeps a sink that is gone.
class ScopedMessageSink {
 public:
  explicit ScopedMessageSink(MessageSink* sink) : saved_(tl_message_sink) {
    tl_message_sink = sink;
  }
  ~ScopedMessageSink() { tl_message_sink = saved_; }
  ScopedMessageSink(const ScopedMessageSink&) = delete;
  ScopedMessageSink& operator=(const ScopedMessageSink&) = delete;

 private:
  MessageSink* const saved_;
};
// The number of threads other than the main one that may be working; an error exit then
// skips the exit handlers, which would free what those threads still use.
inline std::atomic<int32_t> gv_worker_threads{0};

// The entry points of the stages: through the thread's sink, or written at once.
void EmitDot();
void EmitText(const char* text, bool flush);
// Whether the thread's messages are written now (a terminal progress line is drawn only
// then).
bool MessagesLive();

}  // namespace vrim
