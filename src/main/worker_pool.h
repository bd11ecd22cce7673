// A fixed set of worker threads taking tasks in the order they were submitted (or, for
// urgent ones, first).
#pragma once
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace vrim {

class WorkerPool {
 public:
  explicit WorkerPool(int32_t workers);
  ~WorkerPool();  // runs what is queued, then joins the workers
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  int32_t Size() const { return static_cast<int32_t>(threads_.size()); }
  void Submit(std::function<void()> task);
  // Queues task after the urgent tasks queued so far, before all the others.
  void SubmitFirst(std::function<void()> task);
  // Runs one queued task on the calling thread, waiting up to wait for one to come; returns
  // whether it ran one. A pool of no threads is worked this way by a thread that is free.
  bool RunQueued(std::chrono::microseconds wait);

 private:
  void Work();
  // The next task (urgent ones first), or none; the lock is held.
  std::function<void()> Take();
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> queue_;
  std::deque<std::function<void()>> urgent_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

// Counts tasks in progress; Wait returns once every one has called Done.
class TaskLatch {
 public:
  void Add(int32_t n = 1);
  void Done();
  void Wait();
  bool Finished();

 private:
  std::mutex mutex_;
  std::condition_variable zero_;
  int32_t pending_ = 0;
};

}  // namespace vrim
