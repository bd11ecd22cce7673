// Records that one thread takes and another may give back (tuples made by a scan and freed
// by an assembly worker, alignments made by a worker and freed by grouping). Each thread has
// its own free list, so taking and giving back need no lock. A thread that gives back far
// more than it takes hands batches of free records to a shared exchange; a thread whose free
// list is empty takes a batch from there before it allocates new blocks. Memory thus stays
// what the records in use need, whichever thread frees them.
#pragma once
#include <cstddef>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

#include "base/record_pool.h"

namespace vrim {

template <class T>
class SharedPool {
  static_assert(sizeof(T) >= sizeof(void*), "a free record holds the free-list link");

 public:
  // A value-initialised record; var and fn name the allocation in the failure message.
  static T* Get(const char* var, const char* fn) {
#ifdef VRIM_NO_POOL
    return Local().blocks.Get(var, fn);
#else
    Thread& l = Local();
    if (!l.free && !TakeBatch(l)) return l.blocks.Get(var, fn);
    T* t = l.free;
    l.free = Next(t);
    --l.count;
    // The next free record is cold (given back long ago, maybe by another thread).
    if (l.free) __builtin_prefetch(l.free, 1);
    ::new (t) T{};
    return t;
#endif
  }

  static void Put(T* t) {
#ifdef VRIM_NO_POOL
    Local().blocks.Put(t);
#else
    Thread& l = Local();
    std::memcpy(static_cast<void*>(t), &l.free, sizeof(void*));
    l.free = t;
    if (++l.count >= 2 * kBatch) GiveBatch(l);
#endif
  }

 private:
  static constexpr size_t kBatch = 4096;
  // Smaller blocks than a one-thread pool's: every thread that makes records has its own.
  static constexpr size_t kThreadBlock = 512;

  struct Thread {
    RecordPool<T, kThreadBlock> blocks;  // new records (all of them when not pooled)
    T* free = nullptr;                   // records given back, most recent first
    size_t count = 0;
  };

  struct Exchange {
    std::mutex mutex;
    std::vector<std::pair<T*, size_t>> batches;  // free lists and their lengths
    std::vector<Thread*> threads;                // never destroyed: records outlive the threads
  };

  static Exchange& Shared() {
    static Exchange& e = *new Exchange;
    return e;
  }

  // A thread that ends leaves its free records to the others.
  struct Handle {
    Thread* thread = nullptr;
    ~Handle() {
      if (!thread || !thread->free) return;
      Give(thread->free, thread->count);
      thread->free = nullptr;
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

  static void Give(T* head, size_t n) {
    Exchange& e = Shared();
    std::lock_guard<std::mutex> lock(e.mutex);
    e.batches.emplace_back(head, n);
  }

  static T* Next(T* t) {
    T* n;
    std::memcpy(&n, static_cast<const void*>(t), sizeof(void*));
    return n;
  }

  // Moves the kBatch most recent free records to the exchange.
  static void GiveBatch(Thread& l) {
    T* head = l.free;
    T* last = head;
    for (size_t i = 1; i < kBatch; ++i) last = Next(last);
    l.free = Next(last);
    T* none = nullptr;
    std::memcpy(static_cast<void*>(last), &none, sizeof(void*));
    l.count -= kBatch;
    Give(head, kBatch);
  }

  static bool TakeBatch(Thread& l) {
    Exchange& e = Shared();
    std::lock_guard<std::mutex> lock(e.mutex);
    if (e.batches.empty()) return false;
    l.free = e.batches.back().first;
    l.count = e.batches.back().second;
    e.batches.pop_back();
    return true;
  }
};

}  // namespace vrim
