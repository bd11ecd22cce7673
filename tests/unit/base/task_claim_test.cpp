// TaskClaim: the work runs once, and a waiter always wakes. The handshake below is the one
// of the blocks of gathered hits: the owner reopens a claim, another thread claims and
// finishes it while the owner tries the claim itself and waits. With std::atomic::wait under
// the wait this stalled within a few hundred thousand handshakes; a watchdog ends the test on
// a stall instead of letting it hang.
#include "base/task_claim.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

namespace vrim {
namespace {

// Ends the process when the counter has not moved for the given time.
class Watchdog {
 public:
  Watchdog(const std::atomic<int64_t>& progress, std::chrono::seconds limit)
      : thread_([this, &progress, limit] {
          int64_t last = -1;
          auto moved = std::chrono::steady_clock::now();
          while (!stop_.load()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            const int64_t now = progress.load();
            if (now != last) {
              last = now;
              moved = std::chrono::steady_clock::now();
            } else if (std::chrono::steady_clock::now() - moved > limit) {
              std::fprintf(stderr, "stalled after %lld handshakes\n", static_cast<long long>(now));
              std::fflush(stderr);
              std::_Exit(1);
            }
          }
        }) {}
  ~Watchdog() {
    stop_.store(true);
    thread_.join();
  }

 private:
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// Some work the compiler keeps.
void Work(int steps) {
  for (int k = 0; k < steps; ++k) asm volatile("" : : "r"(k) : "memory");
}

// Stores that miss the cache, as the end of a gathered block does: they fill the store
// buffer, so the store that finishes the work stays unseen by other cores for a while.
struct FarStores {
  std::vector<int64_t> lines = std::vector<int64_t>(size_t{1} << 23);  // 64 MB
  size_t at = 0;
  void Write(int n) {
    for (int k = 0; k < n; ++k) {
      at = (at + 9973 * 8) & (lines.size() - 1);
      lines[at] = k;
    }
  }
};

TEST(TaskClaim, OneCallerGetsTheWork) {
  TaskClaim c;
  EXPECT_FALSE(c.Claim());  // a new claim is done
  c.Wait();
  c.Reopen();
  EXPECT_TRUE(c.Claim());
  EXPECT_FALSE(c.Claim());
  EXPECT_FALSE(c.Cancel());  // running: not cancelled
  c.Finish();
  c.Wait();
  c.Reopen();
  EXPECT_TRUE(c.Cancel());
  EXPECT_FALSE(c.Claim());
  c.Wait();
}

// The owner cycles through a ring of claims as the scan does through its blocks; each claim
// has a helper thread that claims it whenever it is reopened. Every handshake must end.
TEST(TaskClaim, NoWakeUpIsLost) {
  const int helpers = static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 2u, 9u)) - 1;
  constexpr int64_t kHandshakes = 3000000;
  constexpr int kWork = 60;
  constexpr int kFarStores = 48;
  const auto budget = std::chrono::milliseconds(2500);
  std::vector<TaskClaim> claims(static_cast<size_t>(helpers));
  std::vector<std::atomic<int64_t>> opened(static_cast<size_t>(helpers));
  std::atomic<int64_t> progress{0};
  std::atomic<int64_t> work_runs{0};
  std::atomic<bool> stop{false};
  Watchdog dog(progress, std::chrono::seconds(10));
  std::vector<std::thread> threads;
  for (int h = 0; h < helpers; ++h) {
    threads.emplace_back([&, h] {
      int64_t seen = 0;
      FarStores far;
      while (!stop.load(std::memory_order_relaxed)) {
        const int64_t now = opened[static_cast<size_t>(h)].load(std::memory_order_acquire);
        if (now == seen) continue;  // a busy look, as a worker that has just been woken
        seen = now;
        TaskClaim& c = claims[static_cast<size_t>(h)];
        if (c.Claim()) {
          Work(kWork);
          work_runs.fetch_add(1, std::memory_order_relaxed);
          far.Write(kFarStores);
          c.Finish();
        }
      }
    });
  }
  const auto start = std::chrono::steady_clock::now();
  int64_t i = 0;
  for (; i < kHandshakes; ++i) {
    if ((i & 1023) == 0 && std::chrono::steady_clock::now() - start > budget) break;
    const size_t s = static_cast<size_t>(i % helpers);
    claims[s].Reopen();
    opened[s].store(i + 1, std::memory_order_release);
    Work(kWork / 2);
    if (claims[s].Claim()) {
      work_runs.fetch_add(1, std::memory_order_relaxed);
      claims[s].Finish();
    }
    claims[s].Wait();
    progress.store(i + 1, std::memory_order_relaxed);
  }
  stop.store(true);
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(work_runs.load(), i);  // each opening's work ran exactly once
  EXPECT_GT(i, 1000);
}

}  // namespace
}  // namespace vrim
