#include "main/worker_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace vrim {
namespace {

TEST(WorkerPool, RunsEveryTaskOnce) {
  std::vector<std::atomic<int>> runs(1000);
  TaskLatch done;
  {
    WorkerPool pool(4);
    EXPECT_EQ(pool.Size(), 4);
    done.Add(static_cast<int32_t>(runs.size()));
    for (std::atomic<int>& r : runs)
      pool.Submit([&r, &done] {
        ++r;
        done.Done();
      });
    done.Wait();
  }
  for (const std::atomic<int>& r : runs) EXPECT_EQ(r.load(), 1);
}

// A single worker takes the tasks in the order they came.
TEST(WorkerPool, OneWorkerKeepsTheOrder) {
  std::vector<int> order;
  {
    WorkerPool pool(1);
    for (int i = 0; i < 100; ++i) pool.Submit([&order, i] { order.push_back(i); });
  }  // the destructor runs what is queued
  ASSERT_EQ(order.size(), 100u);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(order[static_cast<size_t>(i)], i);
}

// A pool of no threads is worked by a thread that calls RunQueued: urgent tasks first, then
// the others in order; with nothing queued it waits, then returns false. A task submitted
// from another thread while it waits is run.
TEST(WorkerPool, NoThreadsWorkedByTheCaller) {
  WorkerPool pool(0);
  EXPECT_EQ(pool.Size(), 0);
  std::vector<int> order;
  for (int i = 0; i < 3; ++i) pool.Submit([&order, i] { order.push_back(i); });
  pool.SubmitFirst([&order] { order.push_back(-1); });
  while (pool.RunQueued(std::chrono::microseconds(0))) {
  }
  EXPECT_EQ(order, (std::vector<int>{-1, 0, 1, 2}));
  EXPECT_FALSE(pool.RunQueued(std::chrono::microseconds(100)));

  std::atomic<bool> ran{false};
  std::thread other([&] { pool.Submit([&ran] { ran = true; }); });
  while (!ran.load()) pool.RunQueued(std::chrono::milliseconds(50));
  other.join();
  EXPECT_TRUE(ran.load());

  TaskLatch latch;
  EXPECT_TRUE(latch.Finished());
  latch.Add();
  EXPECT_FALSE(latch.Finished());
  latch.Done();
  EXPECT_TRUE(latch.Finished());
}

}  // namespace
}  // namespace vrim
