// Work handed to other threads that the thread waiting for it may also do itself: whoever
// claims it first does it, the others wait until it is done.
#pragma once
#include <atomic>

namespace vrim {

class TaskClaim {
 public:
  // Open again for a claim (the previous work must be done).
  void Reopen() { state_.store(kWaiting, std::memory_order_release); }
  // Closes the work without doing it (nobody will claim it any more).
  bool Cancel() {
    int expected = kWaiting;
    return state_.compare_exchange_strong(expected, kDone, std::memory_order_acq_rel);
  }
  // True for the one caller that gets to do the work.
  bool Claim() {
    int expected = kWaiting;
    return state_.compare_exchange_strong(expected, kRunning, std::memory_order_acquire);
  }
  void Finish() {
    state_.store(kDone, std::memory_order_release);
    state_.notify_all();
  }
  void Wait() {
    int now = state_.load(std::memory_order_acquire);
    while (now != kDone) {
      state_.wait(now);
      now = state_.load(std::memory_order_acquire);
    }
  }

 private:
  enum : int { kWaiting, kRunning, kDone };
  std::atomic<int> state_{kDone};
};

}  // namespace vrim
