#include "seed/feature.h"

#include <new>

#include "base/alloc.h"
#include "base/messages.h"

namespace vrim {

namespace {

constexpr int32_t kBuffer01InitialCells = 1023;  // + 1

}  // namespace

void InitFeature(std::unique_ptr<Feature>& place) {
  Allocate("feature", "InitFeature()", [&] { place = std::make_unique<Feature>(); });
  Feature* f = place.get();
  // Lists, scan state, thresholds, counters, times and the trinucleotide tables start empty
  // or at 0 through the record's own initialisers.
  AllocInitFeature(f);
  // The aligners' work buffer starts small (an ordinary band needs a few dozen cells) and
  // grows on demand up to kBuffer01Cells + 1 cells; see the banded kernels.
  initialise_aligment(kBuffer01InitialCells, f);
  CreateCountMA(f);
}

void AllocInitFeature(Feature* f) {
  for (int i = 0; i < kMaxSeeds; ++i) {
    // The key tables are made by the first build of the seed.
    f->keycode_first[i].clear();
    f->keycode_bucket[i].clear();
    f->keycode_count[i].clear();
    Allocate("feature->keycode_first_list_pos[i]", "AllocInitFeature()",
             [&] { f->keycode_first_list_pos[i].assign(kKeyListMax, 0); });
    f->keycode_first_list_nb[i] = 0;
  }
}

// Allocates the aligners' work buffer of size + 1 cells.
void initialise_aligment(int32_t size, Feature* f) {
  Allocate("feature->buffer01", "initialise_aligment()",
           [&] { f->buffer01.assign(static_cast<size_t>(size) + 1, 0); });
}

void CreateCountMA(Feature* f) {
  f->TUcount.fill(0);
}

}  // namespace vrim
