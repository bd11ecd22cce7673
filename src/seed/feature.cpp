#include "seed/feature.h"

#include <cstring>
#include <new>

#include "sequence/messages.h"

namespace vrim {

namespace {

constexpr int32_t kBuffer01InitialCells = 1023;  // + 1

}  // namespace

void InitFeature(std::unique_ptr<Feature>& place) {
  Feature* f = new (std::nothrow) Feature;
  if (f == nullptr) AllocationError("feature", "InitFeature()");
  place.reset(f);

  f->tl_head = nullptr;
  f->tl_tail = nullptr;
  f->list_MA_head = nullptr;
  f->list_MA_tail = nullptr;
  f->scan_pos = 0;
  f->chunk2_index = 0;
  f->first_offset = 0;
  f->ungapped_threshold = 0;
  f->gapped_threshold = 0;

  AllocInitFeature(f);

  f->time_preproc = 0;
  f->time_hits = 0;
  f->time_align = 0;
  f->time_postproc = 0;
  f->nb_keys_removed = 0;
  f->nb_single_hit = 0;
  f->nb_single_hit_tests = 0;
  f->nb_single_hit_exts = 0;
  f->nb_chains_built = 0;
  f->nb_align_detected = 0;
  f->nb_grouping_tests = 0;
  f->nb_align_postpros = 0;
  f->nb_align_linked = 0;

  // The aligners' work buffer starts small (an ordinary band needs a few dozen cells) and
  // grows on demand up to kBuffer01Cells + 1 cells; see the banded kernels.
  initialise_aligment(kBuffer01InitialCells, f);
  CreateCountMA(f);
  // The pair table lives inside the record; it only needs clearing.
  std::memset(f->tri_pair, 0, sizeof f->tri_pair);
}

void AllocInitFeature(Feature* f) {
  for (int i = 0; i < kMaxSeeds; ++i) {
    // The key tables are made by the first build of the seed.
    f->keycode_first[i].clear();
    f->keycode_bucket[i].clear();
    f->keycode_count[i].clear();
    try {
      f->keycode_first_list_pos[i].assign(kKeyListMax, 0);
    } catch (const std::bad_alloc&) {
      AllocationError("feature->keycode_first_list_pos[i]", "AllocInitFeature()");
    }
    f->keycode_first_list_nb[i] = 0;
  }
}

// Allocates the aligners' work buffer of size + 1 cells.
void initialise_aligment(int32_t size, Feature* f) {
  try {
    f->buffer01.assign(static_cast<size_t>(size) + 1, 0);
  } catch (const std::bad_alloc&) {
    AllocationError("feature->buffer01", "initialise_aligment()");
  }
}

void CreateCountMA(Feature* f) {
  f->TUcount.fill(0);
}

}  // namespace vrim
