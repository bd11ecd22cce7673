/*
 * Runs submitted tasks on a fixed set of threads, and counts tasks in progress for a thread that
 * waits for them. Two queues share one mutex and one condition; Work and RunQueued both draw from
 * them through Take, which empties the urgent queue first, and run the task with the lock
 * released, so a task may itself submit others.
 */
#include "main/worker_pool.h"

#include <cstring>
#include <string>
#include <system_error>
#include <utility>

#include "base/messages.h"

namespace vrim {

WorkerPool::WorkerPool(int32_t workers) {
  threads_.reserve(static_cast<size_t>(workers > 0 ? workers : 0));
  for (int32_t i = 0; i < workers; ++i) {
    // The system may refuse a thread (a memory or process limit): a plain error, not an abort.
    try {
      threads_.emplace_back([this] { Work(); });
    } catch (const std::system_error& e) {
      const std::string text = std::string("* Error : \"cannot start a worker thread : ") +
                               std::strerror(e.code().value()) + "\"";
      FatalMessage(text.c_str());
    }
  }
}

WorkerPool::~WorkerPool() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  ready_.notify_all();
  for (std::thread& t : threads_) t.join();
}

void WorkerPool::Submit(std::function<void()> task) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    queue_.push_back(std::move(task));
  }
  ready_.notify_one();
}

void WorkerPool::SubmitFirst(std::function<void()> task) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    urgent_.push_back(std::move(task));
  }
  ready_.notify_one();
}

std::function<void()> WorkerPool::Take() {
  std::deque<std::function<void()>>& from = urgent_.empty() ? queue_ : urgent_;
  if (from.empty()) return {};
  std::function<void()> task = std::move(from.front());
  from.pop_front();
  return task;
}

void WorkerPool::Work() {
  for (;;) {
    std::function<void()> task;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      ready_.wait(lock, [this] { return stopping_ || !queue_.empty() || !urgent_.empty(); });
      task = Take();
      // After the wait, no task means that stopping_ is set and both queues are empty, so a worker
      // leaves only once the queued tasks are taken. An empty function must not be submitted: it
      // would end the worker too.
      if (!task) return;
    }
    task();
  }
}

bool WorkerPool::RunQueued(std::chrono::microseconds wait) {
  std::function<void()> task;
  {
    std::unique_lock<std::mutex> lock(mutex_);
    ready_.wait_for(lock, wait, [this] { return !queue_.empty() || !urgent_.empty(); });
    task = Take();
  }
  if (!task) return false;
  task();
  return true;
}

// Call this before the tasks it counts can call Done, else the count may reach zero while work
// remains.
void TaskLatch::Add(int32_t n) {
  std::lock_guard<std::mutex> lock(mutex_);
  pending_ += n;
}

void TaskLatch::Done() {
  std::lock_guard<std::mutex> lock(mutex_);
  // Notified under the lock, so a waiter cannot return, and perhaps destroy the latch, before the
  // call is made.
  if (--pending_ == 0) zero_.notify_all();
}

bool TaskLatch::Finished() {
  std::lock_guard<std::mutex> lock(mutex_);
  return pending_ == 0;
}

void TaskLatch::Wait() {
  std::unique_lock<std::mutex> lock(mutex_);
  zero_.wait(lock, [this] { return pending_ == 0; });
}

}  // namespace vrim
