// Work handed to other threads that the thread waiting for it may also do itself: whoever
// claims it first does it, the others wait until it is done.
//
// Why no wait is missed. The claim itself is one atomic state (waiting, running, done):
// Claim and Cancel are compare-exchanges from waiting, so exactly one caller runs the work
// or nobody does. The sleep does not use std::atomic::wait: libstdc++ 12 skips the futex wake
// in notify_all when its own waiter count, read after our store, still shows no waiter, and
// with a release store that read may pass the store (x86 lets a load pass an earlier
// store), so a waiter that counted itself in and read "running" just then sleeps for good
// (a run of 2 million claims stalled within seconds at 8 threads). Here every change to
// done (Finish, Cancel) is made under mutex_, and Wait tests the
// state under the same mutex before it sleeps on done_: either the test sees done, or the
// sleep began before Finish took the mutex and Finish's notify_all, made after it, wakes it.
// Reopen (done to waiting) is made only by the one thread that owns the work's reuse, after
// its own Wait returned, so no waiter can see a state go back.
#pragma once
#include <atomic>
#include <condition_variable>
#include <mutex>

namespace vrim {

class TaskClaim {
 public:
  // Open again for a claim (the previous work must be done and waited for).
  void Reopen() { state_.store(kWaiting, std::memory_order_release); }
  // Closes the work without doing it (nobody will claim it any more).
  bool Cancel() {
    int expected = kWaiting;
    bool cancelled;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      cancelled = state_.compare_exchange_strong(expected, kDone, std::memory_order_acq_rel);
    }
    if (cancelled) done_.notify_all();
    return cancelled;
  }
  // True for the one caller that gets to do the work.
  bool Claim() {
    int expected = kWaiting;
    return state_.compare_exchange_strong(expected, kRunning, std::memory_order_acquire);
  }
  void Finish() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      state_.store(kDone, std::memory_order_release);
    }
    done_.notify_all();
  }
  void Wait() {
    // Work that is nearly done is common (the block a scan reaches as a worker ends it):
    // a short look before the sleep.
    for (int i = 0; i < kLooks; ++i) {
      if (state_.load(std::memory_order_acquire) == kDone) return;
      Relax();
    }
    std::unique_lock<std::mutex> lock(mutex_);
    done_.wait(lock, [this] { return state_.load(std::memory_order_acquire) == kDone; });
  }

 private:
  enum : int { kWaiting, kRunning, kDone };
  static constexpr int kLooks = 64;
  static void Relax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
  }
  std::atomic<int> state_{kDone};
  std::mutex mutex_;
  std::condition_variable done_;
};

}  // namespace vrim
