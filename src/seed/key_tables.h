// The key tables of one strand's index, reused for every chunk of the run.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "base/options.h"

namespace vrim {

inline constexpr int32_t kKeyListMax = 16384;

struct KeyTables {
  // Per seed slot, made by the first build of the seed: the two key tables, and the list
  // of the keys the build met (only the slots of the run's seeds take memory).
  std::array<std::vector<int32_t>, kMaxSeeds> keycode_first;
  std::array<std::vector<int32_t>, kMaxSeeds> keycode_count;
  std::array<std::vector<int32_t>, kMaxSeeds> keycode_first_list_pos;
  std::array<int32_t, kMaxSeeds> keycode_first_list_nb{};
};

// Empty tables for every seed slot (each seed's are made by its first build).
void AllocInitKeyTables(KeyTables& keys);

}  // namespace vrim
