#include "search/live_tuples.h"

#include <algorithm>
#include <utility>

#include "base/alloc.h"

namespace vrim {

namespace {

constexpr int kFirstBits = 12;  // 4096 slots (64 KB) to begin with

}  // namespace

void LiveTuples::Allocate(int bits) {
  const size_t n = size_t{1} << bits;
  slots_.reset(vrim::Allocate("last_tuple_ptr_with_diag", "errmessage()",
                              [&] { return static_cast<Slot*>(std::malloc(n * sizeof(Slot))); }));
  std::fill(slots_.get(), slots_.get() + n, Slot{nullptr, -1});
  slot_mask_ = n - 1;
  max_count_ = n / 2;
  shift_ = 32 - bits;
  count_ = 0;
}

void LiveTuples::Init() {
  Allocate(kFirstBits);
}

void LiveTuples::Release() {
  slots_.reset();
  slot_mask_ = count_ = max_count_ = 0;
  shift_ = 32;
}

void LiveTuples::Clear() {
  if (count_ == 0) return;
  std::fill(slots_.get(), slots_.get() + slot_mask_ + 1, Slot{nullptr, -1});
  count_ = 0;
}

// Backward-shift deletion: the entries after slot i in its run move back into the hole
// when their own probe started at or before it, so that every probe still ends at an
// empty slot only after passing its cell.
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
  slots_[i].cell = -1;
  --count_;
}

void LiveTuples::Grow() {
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

}  // namespace vrim
