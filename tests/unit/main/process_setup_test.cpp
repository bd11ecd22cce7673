// The process set-up: an allocation failure nothing catches ends the run with the allocation
// message and the stage, status 1, not an abort.
#include "main/process_setup.h"

#include <gtest/gtest.h>

#include <csignal>
#include <new>
#include <stdexcept>
#include <thread>

#include "base/messages.h"
#include "child_run.h"

namespace vrim {
namespace {

// Thrown on a thread of its own, as by a worker: nothing catches it there.
void ThrowUncaught(bool out_of_memory) {
  std::thread([out_of_memory] {
    if (out_of_memory) throw std::bad_alloc();
    throw std::runtime_error("other");
  }).join();
}

TEST(ProcessSetup, UncaughtAllocationFailureGivesTheAllocationMessage) {
  const vrim_test::ChildResult r = vrim_test::RunInChild([] {
    SetUpProcess();
    SetRunStage("searching", "r7", "many.fa");
    ThrowUncaught(true);
  });
  EXPECT_EQ(r.status, kErrorExit);
  EXPECT_EQ(r.err,
            "* Allocation Error :\"memory\", function \"operator new()\" while searching \"r7\" of "
            "\"many.fa\"\n");
}

TEST(ProcessSetup, OtherUncaughtExceptionsStillAbort) {
  const vrim_test::ChildResult r = vrim_test::RunInChild([] {
    SetUpProcess();
    ThrowUncaught(false);
  });
  EXPECT_EQ(r.status, 128 + SIGABRT);
}

}  // namespace
}  // namespace vrim
