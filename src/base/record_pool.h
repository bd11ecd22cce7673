// Fixed-size records (tuples, chains, alignments) handed out from blocks and recycled
// through a free list: one allocation per 4096 records instead of one per record.
#pragma once
#include <cstddef>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "base/alloc.h"

namespace vrim {

template <class T, size_t kBlock = 4096>
class RecordPool {
  static_assert(sizeof(T) >= sizeof(void*), "a free record holds the free-list link");

 public:
  // A value-initialised record; var and fn name the allocation in the failure message.
  T* Get(const char* var, const char* fn) {
#ifdef VRIM_NO_POOL
    // Sanitizer builds: every record is its own allocation.
    return Allocate(var, fn, [] { return new T{}; });
#else
    if (!free_) Grow(var, fn);
    T* t = free_;
    std::memcpy(&free_, static_cast<const void*>(t), sizeof(T*));
    ::new (t) T{};
    return t;
#endif
  }
  void Put(T* t) {
#ifdef VRIM_NO_POOL
    delete t;
#else
    std::memcpy(static_cast<void*>(t), &free_, sizeof(T*));
    free_ = t;
#endif
  }

 private:
  void Grow(const char* var, const char* fn) {
    Allocate(var, fn, [&] { blocks_.push_back(std::make_unique<T[]>(kBlock)); });
    T* b = blocks_.back().get();
    for (size_t i = kBlock; i-- > 0;) Put(b + i);
  }
  std::vector<std::unique_ptr<T[]>> blocks_;
  T* free_ = nullptr;
};

}  // namespace vrim
