// The tuples that the diagonal cells of a scan name (last_tuple_ptr_with_diag). Only the
// cells of the chains made since the last flush name one: some 10^5 of the millions of
// cells. A table with one reference per cell would take 8 bytes a cell for them and be read
// at random; this open-addressing table keyed by cell holds just those cells, in a few MB.
//
// The cell's live bit in the scan's bit table says whether its entry counts. An entry may
// outlive its bit (a lone hit clears the bit alone, in the hot loop) until the cell is set
// again or the entry's chain leaves the scan: it is never read while the bit is clear.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "search/tuple.h"

namespace vrim {

class LiveTuples {
 public:
  LiveTuples() = default;
  LiveTuples(const LiveTuples&) = delete;
  LiveTuples& operator=(const LiveTuples&) = delete;

  // An empty table of the smallest size.
  void Init();
  void Release();
  size_t size() const { return count_; }

  // The tuple of cell c, which has an entry.
  Tuple* Get(int32_t c) const {
    size_t i = Home(c);
    while (slots_[i].cell != c) i = (i + 1) & slot_mask_;
    return slots_[i].tuple;
  }
  // Cell c names t from now on.
  void Set(int32_t c, Tuple* t) {
    size_t i = Home(c);
    for (; slots_[i].cell >= 0; i = (i + 1) & slot_mask_) {
      if (slots_[i].cell == c) {
        slots_[i].tuple = t;
        return;
      }
    }
    if (count_ >= max_count_) {
      Grow();
      i = Home(c);
      while (slots_[i].cell >= 0) i = (i + 1) & slot_mask_;
    }
    slots_[i] = Slot{t, c};
    ++count_;
  }
  // Drops the entry of cell c if it names u; returns whether it did.
  bool Forget(int32_t c, const Tuple* u) {
    size_t i = Home(c);
    for (; slots_[i].cell >= 0; i = (i + 1) & slot_mask_) {
      if (slots_[i].cell == c) {
        if (slots_[i].tuple != u) return false;
        Erase(i);
        return true;
      }
    }
    return false;
  }
  void Clear();
  // The first slot Get, Set or Forget reads for cell c.
  const void* SlotOf(int32_t c) const { return &slots_[Home(c)]; }

 private:
  struct Slot {
    Tuple* tuple;
    int32_t cell;  // -1: empty
  };
  struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
  };

  // Fibonacci hashing: the diagonals of nearby chains are close, the slots they get are not.
  size_t Home(int32_t c) const { return (static_cast<uint32_t>(c) * 0x9E3779B1u) >> shift_; }
  void Erase(size_t i);
  void Grow();
  void Allocate(int bits);

  std::unique_ptr<Slot[], FreeDeleter> slots_;
  size_t slot_mask_ = 0;
  size_t count_ = 0;
  size_t max_count_ = 0;  // half the slots: the probes stay short
  int shift_ = 32;
};

}  // namespace vrim
