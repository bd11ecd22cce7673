#include "base/message_sink.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <future>
#include <string>
#include <thread>

#include "base/messages.h"

namespace vrim {
namespace {

// What the calling code writes on the error stream while f runs.
template <class F>
std::string Captured(F f) {
  std::fflush(stderr);
  testing::internal::CaptureStderr();
  f();
  std::fflush(stderr);
  return testing::internal::GetCapturedStderr();
}

// The messages of two strands: dots, a warning among them, a stage text.
void StrandMessages(const char* warning) {
  EmitDot();
  EmitDot();
  ProtocolMessage(warning);
  EmitDot();
  EmitText(" grouping  ", true);
  ProtocolMessage(warning);
}

TEST(MessageSink, ReplayGivesTheBytesOfTheLiveWrite) {
  const std::string direct = Captured([] {
    gv_progress_pending = 0;
    StrandMessages("* Warning : \"a\"");
    StrandMessages("* Warning : \"b\"");
  });
  // The second strand records while the first writes; its events come out afterwards.
  const std::string replayed = Captured([] {
    gv_progress_pending = 0;
    MessageSink first(true);
    MessageSink second(false);
    std::thread t([&] {
      tl_message_sink = &second;
      StrandMessages("* Warning : \"b\"");
      tl_message_sink = nullptr;
    });
    tl_message_sink = &first;
    StrandMessages("* Warning : \"a\"");
    tl_message_sink = nullptr;
    t.join();
    second.GoLive();
  });
  EXPECT_EQ(replayed, direct);
  EXPECT_EQ(direct,
            "..\n* Warning : \"a\" \n. grouping  \n* Warning : \"a\" \n"
            "..\n* Warning : \"b\" \n. grouping  \n* Warning : \"b\" \n");
}

TEST(MessageSink, NewlineRuleFollowsTheReplayedDots) {
  // A warning recorded after the first strand's dots starts a fresh line only when dots are
  // pending at the moment it is written, as in a one-thread run.
  const std::string out = Captured([] {
    gv_progress_pending = 0;
    MessageSink rec(false);
    tl_message_sink = &rec;
    ProtocolMessage("* Warning : \"w\"");
    tl_message_sink = nullptr;
    EmitDot();
    rec.GoLive();
  });
  EXPECT_EQ(out, ".\n* Warning : \"w\" \n");
}

TEST(MessageSink, EventsMoveBetweenSinks) {
  MessageSink chain(false);
  tl_message_sink = &chain;
  ProtocolMessage("* Warning : \"x\"");
  EmitText("\t tuple\n", false);
  tl_message_sink = nullptr;
  const std::vector<MessageEvent> events = chain.Take();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_TRUE(chain.Take().empty());
  const std::string out = Captured([&] {
    gv_progress_pending = 1;
    MessageSink strand(true);
    strand.Replay(events);
  });
  EXPECT_EQ(out, "\n* Warning : \"x\" \n\t tuple\n");
}

TEST(MessageSink, FatalOfARecordingStrandWaitsForItsTurn) {
  // The recording strand's error is written after the live strand's output, then the process
  // ends with the error status.
  EXPECT_EXIT(
      {
        MessageSink live(true);
        MessageSink rec(false);
        std::promise<void> recorded;
        rec.on_fatal = [&] { recorded.set_value(); };
        std::thread t([&] {
          tl_message_sink = &rec;
          EmitDot();
          FatalMessage("* Error : \"late\"");
        });
        t.detach();
        recorded.get_future().wait();
        tl_message_sink = &live;
        ProtocolMessage("* Warning : \"first\"");
        tl_message_sink = nullptr;
        gv_worker_threads = 1;
        rec.GoLive();
      },
      testing::ExitedWithCode(kErrorExit),
      "^\\* Warning : \"first\" \n.\n\\* Error : \"late\" \n$");
}

}  // namespace
}  // namespace vrim
