#include "main/worker_pool.h"

#include <gtest/gtest.h>

#include <atomic>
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

}  // namespace
}  // namespace vrim
