// The tuples that the diagonal cells of a scan name (last_tuple_ptr_with_diag). Only the
// cells of the chains made since the last flush name one: some 10^5 of the millions of
// cells. A table with one reference per cell would take 8 bytes a cell for them and be read
// at random; this open-addressing table keyed by cell holds just those cells, in a few MB.
//
// A cell's live bit (in the scan's bit table or its 16-bit cell) says whether its entry counts: a
// lone hit clears the bit alone, in the hot loop, and the entry stays until the cell is set again
// or the next sweep. The flush marks the entries of the set cells whose tuple's chain it hands to
// assembly, and one sweep after each periodic flush drops the marked entries and those whose bit is
// clear: every entry left names a tuple of a chain in the run list.
//
// A new entry waits in a ring of the last kPending ones set while its slot is fetched, and
// enters the table when the ring needs its place (unless its bit was cleared meanwhile): the
// scan does not wait for the slot, which lies at random in a table far larger than the first
// caches. Get and Set look in the ring first (one vector compare); cells that chain are
// usually set again soon.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "base/simd.h"
#if VRIM_SIMD_SSE2
#include <emmintrin.h>
#endif

#include "search/tuple.h"

namespace vrim {

class LiveTuples {
 public:
  LiveTuples() = default;
  LiveTuples(const LiveTuples&) = delete;
  LiveTuples& operator=(const LiveTuples&) = delete;

  // An empty table of the smallest size for the cells whose live bits are those of the bit
  // table live, or (live null) the lowest bits of the 16-bit cells cells16.
  void Init(uint64_t* live, uint16_t* cells16 = nullptr);
  void Release();
  // Entries in the table (the ring's not counted), and slots.
  size_t size() const { return count_; }
  size_t capacity() const { return slot_mask_ + 1; }

  // The tuple of cell c, whose live bit is set.
  Tuple* Get(int32_t c) const {
    const int k = FindPending(c);
    if (k >= 0) return pending_tuple_[k];
    size_t i = Home(c);
    while (slots_[i].cell != c) i = (i + 1) & slot_mask_;
    return slots_[i].tuple;
  }
  // Cell c names t from now on (its live bit is set by the caller).
  void Set(int32_t c, Tuple* t) {
    const int k = FindPending(c);
    if (k >= 0) {
      pending_tuple_[k] = t;
      return;
    }
    const unsigned n = pending_next_;
    const int32_t gone = pending_cell_[n];
    if (gone >= 0 && Live(gone)) Enter(gone, pending_tuple_[n]);
    pending_cell_[n] = c;
    pending_tuple_[n] = t;
    pending_next_ = (n + 1) & (kPending - 1);
    __builtin_prefetch(&slots_[Home(c)], 1);
  }
  // The first slot Get reads for cell c, and the word that holds its live bit.
  const void* SlotOf(int32_t c) const { return &slots_[Home(c)]; }
  const void* LiveBitOf(int32_t c) const {
    return live_ ? static_cast<const void*>(live_ + (c >> 6)) : cells16_ + c;
  }
  // The chain of u leaves the scan: when cell c names u, it names no tuple from now on.
  void ForgetNamed(int32_t c, const Tuple* u) {
    if (Live(c) && Forget(c, u)) ClearLive(c);
  }
  // The chain of u leaves the scan: the entry naming u at cell c, if any, is marked for the
  // next sweep (or dropped, if waiting). Returns whether u was the cell's tuple.
  bool Forget(int32_t c, const Tuple* u) {
    bool current = false;
    const int k = FindPending(c);
    if (k >= 0 && pending_tuple_[k] == u) {
      pending_cell_[k] = -1;
      current = true;
    }
    for (size_t i = Home(c); slots_[i].cell >= 0; i = (i + 1) & slot_mask_) {
      if (slots_[i].cell == c) {
        if (slots_[i].tuple == u) {
          slots_[i].tuple = nullptr;
          current = current || k < 0;
        }
        break;
      }
    }
    return current;
  }
  // Drops the marked entries and those whose bit is clear.
  void Sweep();
  // The sweep after a flush. After a periodic one it waits while the entries fill less than a
  // sixteenth of the slots: the entries it would drop only take slots (no Get reads a cell
  // whose bit is clear, and Set overwrites the entry of its cell), the probes stay short, and
  // MakeRoom sweeps before the table fills. A scan of a few hits over a long sequence then
  // does not walk the whole table at each of its flushes.
  void SweepAfterFlush(bool final) {
    if (!final && count_ * 16 < slot_mask_ + 1) return;
    Sweep();
  }
  // Drops the entry of cell c, if any, and the waiting ones: when every chain leaves the
  // scan, this for the cell of each of their tuples empties the table at the cost of the
  // chains rather than of the slots.
  void Drop(int32_t c);

 private:
  static constexpr unsigned kPending = 8;
  struct Slot {
    Tuple* tuple;  // null: marked by Forget
    int32_t cell;  // -1: empty
  };
  struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
  };

  bool Live(int32_t c) const { return live_ ? (live_[c >> 6] >> (c & 63)) & 1 : cells16_[c] & 1; }
  void ClearLive(int32_t c) {
    if (live_)
      live_[c >> 6] &= ~(uint64_t{1} << (c & 63));
    else
      cells16_[c] = static_cast<uint16_t>(cells16_[c] & ~1u);
  }
  // Fibonacci hashing: the diagonals of nearby chains are close, the slots they get are not.
  size_t Home(int32_t c) const { return (static_cast<uint32_t>(c) * 0x9E3779B1u) >> shift_; }

  // The ring entry of cell c, or -1.
  int FindPending(int32_t c) const {
#if VRIM_SIMD_SSE2
    const __m128i key = _mm_set1_epi32(c);
    const __m128i a =
        _mm_cmpeq_epi32(_mm_load_si128(reinterpret_cast<const __m128i*>(pending_cell_)), key);
    const __m128i b =
        _mm_cmpeq_epi32(_mm_load_si128(reinterpret_cast<const __m128i*>(pending_cell_ + 4)), key);
    const int bits = _mm_movemask_epi8(_mm_packs_epi32(a, b));
    return bits ? __builtin_ctz(static_cast<unsigned>(bits)) >> 1 : -1;
#else
    for (unsigned n = 0; n < kPending; ++n) {
      if (pending_cell_[n] == c) return static_cast<int>(n);
    }
    return -1;
#endif
  }

  // Cell c names t in the table.
  void Enter(int32_t c, Tuple* t) {
    if (count_ >= max_count_) MakeRoom();
    size_t i = Home(c);
    for (; slots_[i].cell >= 0; i = (i + 1) & slot_mask_) {
      if (slots_[i].cell == c) {
        slots_[i].tuple = t;
        return;
      }
    }
    slots_[i] = Slot{t, c};
    ++count_;
  }
  void MakeRoom();
  void Erase(size_t i);
  void Allocate(int bits);

  std::unique_ptr<Slot[], FreeDeleter> slots_;
  uint64_t* live_ = nullptr;
  uint16_t* cells16_ = nullptr;
  size_t slot_mask_ = 0;
  size_t count_ = 0;
  size_t max_count_ = 0;  // half the slots: the probes stay short
  int shift_ = 32;
  alignas(16) int32_t pending_cell_[kPending] = {-1, -1, -1, -1, -1, -1, -1, -1};
  Tuple* pending_tuple_[kPending] = {};
  unsigned pending_next_ = 0;
};

}  // namespace vrim
