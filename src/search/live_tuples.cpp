#include "search/live_tuples.h"

#include <algorithm>
#include <utility>

#include "base/alloc.h"
#include "base/huge_pages.h"

namespace vrim {

namespace {

constexpr int kFirstBits = 12;  // 4096 slots (64 KB) to begin with

}  // namespace

void LiveTuples::Allocate(int bits) {
  const size_t n = size_t{1} << bits;
  slots_.reset(vrim::Allocate("last_tuple_ptr_with_diag", "errmessage()",
                              [&] { return static_cast<Slot*>(std::malloc(n * sizeof(Slot))); }));
  AdviseHugePages(slots_.get(), n * sizeof(Slot));
  std::fill(slots_.get(), slots_.get() + n, Slot{nullptr, -1});
  slot_mask_ = n - 1;
  max_count_ = n / 2;
  shift_ = 32 - bits;
  count_ = 0;
}

void LiveTuples::Init(uint64_t* live, uint16_t* cells16) {
  live_ = live;
  cells16_ = live ? nullptr : cells16;
  std::fill(pending_cell_, pending_cell_ + kPending, -1);
  pending_next_ = 0;
  Allocate(kFirstBits);
}

void LiveTuples::Release() {
  std::fill(pending_cell_, pending_cell_ + kPending, -1);
  slots_.reset();
  live_ = nullptr;
  cells16_ = nullptr;
  slot_mask_ = count_ = max_count_ = 0;
  shift_ = 32;
}

// The table is full: the sweep's entries go, and when the live ones still fill
// more than a quarter of the slots, the table doubles, so that a sweep frees at least a
// quarter of the slots for the entries to come.
void LiveTuples::MakeRoom() {
  Sweep();
  if (count_ <= max_count_ / 2) return;
  std::unique_ptr<Slot[], FreeDeleter> old = std::move(slots_);
  const size_t old_n = slot_mask_ + 1;
  const size_t n = count_;
  Allocate(33 - shift_);
  for (size_t k = 0; k < old_n; ++k) {
    const Slot& s = old[k];
    if (s.cell < 0) continue;
    size_t i = Home(s.cell);
    while (slots_[i].cell >= 0) i = (i + 1) & slot_mask_;
    slots_[i] = s;
  }
  count_ = n;
}

// Drops the marked entries and those whose bit is clear, and moves each remaining one back to the
// first free slot of its probe. The walk starts after a slot that was empty before the sweep: no
// probe passes over it, so every entry's probe starts in the part already walked, and moving an
// entry back never breaks the probe of one walked before it. Empty and marked slots alike hold no
// tuple, so one well-predicted test passes over both; only the others read the bits.
void LiveTuples::Sweep() {
  const size_t n = slot_mask_ + 1;
  size_t start = 0;
  while (slots_[start].cell >= 0) ++start;  // at most half the slots are taken
  size_t dropped = 0;
  // Bits kept in the 16-bit cells lie at random in a table far larger than the caches: the
  // cell of a slot a little ahead is fetched.
  constexpr size_t kAhead = 256;
  for (size_t k = 1; k < n; ++k) {
    const size_t i = (start + k) & slot_mask_;
    if (cells16_) {
      const Slot& later = slots_[(i + kAhead) & slot_mask_];
      if (later.tuple) __builtin_prefetch(cells16_ + later.cell);
    }
    const Slot s = slots_[i];
    slots_[i] = Slot{nullptr, -1};
    if (!s.tuple || !Live(s.cell)) {
      dropped += s.cell >= 0;
      continue;
    }
    size_t h = Home(s.cell);
    while (slots_[h].cell >= 0) h = (h + 1) & slot_mask_;
    slots_[h] = s;
  }
  count_ -= dropped;
}

}  // namespace vrim

namespace vrim {

void LiveTuples::Drop(int32_t c) {
  std::fill(pending_cell_, pending_cell_ + kPending, -1);
  for (size_t i = Home(c); slots_[i].cell >= 0; i = (i + 1) & slot_mask_) {
    if (slots_[i].cell == c) {
      Erase(i);
      return;
    }
  }
}

// Backward-shift deletion: the entries after slot i in its run move back into the hole
// when their own probe starts at or before it, so that no probe meets an empty slot before
// its cell.
void LiveTuples::Erase(size_t i) {
  size_t j = i;
  for (;;) {
    j = (j + 1) & slot_mask_;
    if (slots_[j].cell < 0) break;
    const size_t k = Home(slots_[j].cell);
    // The entry at j stays when its home lies cyclically in (i, j].
    const bool stays = (i <= j) ? (i < k && k <= j) : (i < k || k <= j);
    if (!stays) {
      slots_[i] = slots_[j];
      i = j;
    }
  }
  slots_[i] = Slot{nullptr, -1};
  --count_;
}

}  // namespace vrim
