// The working record of one strand, reused for every chunk of the run.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "seed/seeds.h"

namespace vrim {

struct TupleList;
struct MA;
struct RegroupQueue;  // grouping state, defined by the grouping stage
struct RegroupTree;

inline constexpr int32_t kBuffer01Cells = 4194304;  // + 1
inline constexpr int32_t kKeyListMax = 16384;

struct Feature {
  const uint8_t* first_seq = nullptr;  // indexed chunk (forward letters or data_rev)
  int32_t first_size = 0;
  int32_t reverse = 0;
  int32_t first_offset = 0;
  std::vector<int32_t> buffer01;  // work buffer of the banded aligners
  int32_t dots_done = 0;
  std::array<int32_t, 32> TUcount{};  // assembled scores by bit length (-O rule)
  int32_t ungapped_threshold = 0;
  int32_t gapped_threshold = 0;
  // Per seed slot; the three key tables are made by the first build.
  std::array<std::vector<int32_t>, kMaxSeeds> keycode_first;
  std::array<std::vector<int32_t>, kMaxSeeds> keycode_bucket;
  std::array<std::vector<int32_t>, kMaxSeeds> keycode_count;
  std::array<std::vector<int32_t>, kMaxSeeds> keycode_first_list_pos;
  std::array<int32_t, kMaxSeeds> keycode_first_list_nb{};
  TupleList* tl_head = nullptr;
  TupleList* tl_tail = nullptr;
  MA* list_MA_head = nullptr;
  MA* list_MA_tail = nullptr;
  int32_t scan_pos = 0;
  int32_t chunk2_index = 0;
  int32_t chunk1_index = 0;
  // Processor-clock ticks; 64-bit so that long runs do not wrap.
  int64_t clock_last = 0;
  int64_t time_preproc = 0;
  int64_t time_hits = 0;
  int64_t time_align = 0;
  int64_t time_postproc = 0;
  // Work counters, run totals; 64-bit so that genome-size runs do not wrap.
  int64_t nb_keys_removed = 0;
  int64_t nb_single_hit = 0;
  int64_t nb_single_hit_tests = 0;
  int64_t nb_single_hit_exts = 0;
  int64_t nb_chains_built = 0;
  int64_t nb_align_detected = 0;
  int64_t nb_grouping_tests = 0;
  int64_t nb_align_postpros = 0;
  int64_t nb_align_linked = 0;
  // Grouping state of the current pass (owned by the grouping stage).
  int32_t window_size = 0;
  int32_t window_limit = 0;
  RegroupQueue* regroup_queue = nullptr;
  RegroupTree* regroup_tree = nullptr;
  // Trinucleotide tables of the alignment statistics, cleared per MA.
  int32_t tri_L[64] = {};
  int32_t tri_R[64] = {};
  int32_t tri_match[64] = {};
  int32_t tri_pair[64][64] = {};
};

// Allocates and initialises a record into place.
void InitFeature(std::unique_ptr<Feature>& place);
void AllocInitFeature(Feature* f);
void initialise_aligment(int32_t size, Feature* f);
void CreateCountMA(Feature* f);

}  // namespace vrim
