// Records that one thread takes and another may give back (tuples made by a scan and freed
// by an assembly worker, alignments made by a worker and freed by grouping). Each thread has
// its own stack of free records, so taking and giving back need no lock. A thread that gives
// back far more than it takes hands batches of free records to a shared exchange; a thread
// whose stack is empty takes a batch from there before it allocates new blocks. Memory thus stays
// what the records in use need, whichever thread frees them.
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "base/record_pool.h"

namespace vrim {

template <class T>
class SharedPool {
 public:
  // A value-initialised record; var and fn name the allocation in the failure message.
  static T* Get(const char* var, const char* fn) {
#ifdef VRIM_NO_POOL
    return Local().blocks.Get(var, fn);
#else
    Thread& l = Local();
    if (l.count == 0 && !TakeBatch(l)) return l.blocks.Get(var, fn);
    T* t = l.free[--l.count];
    // Free records are cold (given back long ago, maybe by another thread): the one handed
    // out kFetchAhead takes from now is fetched, with no chain of reads to get at it.
    if (l.count >= kFetchAhead) __builtin_prefetch(l.free[l.count - kFetchAhead], 1);
    ::new (t) T{};
    return t;
#endif
  }

  static void Put(T* t) {
#ifdef VRIM_NO_POOL
    Local().blocks.Put(t);
#else
    Thread& l = Local();
    MakeStack(l);
    l.free[l.count++] = t;
    if (l.count == 2 * kBatch) GiveBatch(l);
#endif
  }

 private:
  static constexpr size_t kBatch = 1024;
  static constexpr size_t kFetchAhead = 8;
  // Smaller blocks than a one-thread pool's: every thread that makes records has its own.
  static constexpr size_t kThreadBlock = 512;

  struct Thread {
    RecordPool<T, kThreadBlock> blocks;  // new records (all of them when not pooled)
    std::unique_ptr<T*[]> free;          // 2 kBatch slots: records given back, latest last
    size_t count = 0;
  };

  // Free records handed between threads, kBatch (or fewer) at a time.
  struct Batch {
    std::unique_ptr<T*[]> records;
    size_t count;
  };

  struct Exchange {
    std::mutex mutex;
    std::vector<Batch> batches;
    std::vector<Thread*> threads;  // never destroyed: records outlive the threads
  };

  static Exchange& Shared() {
    static Exchange& e = *new Exchange;
    return e;
  }

  // A thread that ends leaves its free records to the others.
  struct Handle {
    Thread* thread = nullptr;
    ~Handle() {
      if (!thread || thread->count == 0) return;
      Give(Batch{std::move(thread->free), thread->count});
      thread->count = 0;
    }
  };

  // The pointer is trivial, so reading it costs no initialisation check; the handle that
  // gives the records back at the thread's end is made once, with the thread's pool.
  static Thread& Local() {
    thread_local Thread* local = nullptr;
    if (__builtin_expect(local == nullptr, 0)) local = NewThread();
    return *local;
  }

  static Thread* NewThread() {
    thread_local Handle handle;
    handle.thread = new Thread;
    Exchange& e = Shared();
    std::lock_guard<std::mutex> lock(e.mutex);
    e.threads.push_back(handle.thread);
    return handle.thread;
  }

  // The stack is made when the thread first holds a free record (threads that only take new
  // records never need one).
  static void MakeStack(Thread& l) {
    if (!l.free) l.free.reset(new T*[2 * kBatch]);
  }

  static void Give(Batch b) {
    Exchange& e = Shared();
    std::lock_guard<std::mutex> lock(e.mutex);
    e.batches.push_back(std::move(b));
  }

  // Moves the kBatch oldest free records, those least likely in this thread's caches, to the
  // exchange.
  static void GiveBatch(Thread& l) {
    Batch b{std::unique_ptr<T*[]>(new T*[kBatch]), kBatch};
    std::copy(l.free.get(), l.free.get() + kBatch, b.records.get());
    std::copy(l.free.get() + kBatch, l.free.get() + l.count, l.free.get());
    l.count -= kBatch;
    Give(std::move(b));
  }

  static bool TakeBatch(Thread& l) {
    Batch b;
    {
      Exchange& e = Shared();
      std::lock_guard<std::mutex> lock(e.mutex);
      if (e.batches.empty()) return false;
      b = std::move(e.batches.back());
      e.batches.pop_back();
    }
    MakeStack(l);
    std::copy(b.records.get(), b.records.get() + b.count, l.free.get());
    l.count = b.count;
    return true;
  }
};

}  // namespace vrim
