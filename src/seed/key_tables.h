// The key tables of one strand's index, reused for every chunk of the run.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "base/options.h"

namespace vrim {

inline constexpr int32_t kKeyListMax = 16384;

struct KeyTables {
  // Per seed slot; the three key tables are made by the first build.
  std::array<std::vector<int32_t>, kMaxSeeds> keycode_first;
  std::array<std::vector<int32_t>, kMaxSeeds> keycode_bucket;
  std::array<std::vector<int32_t>, kMaxSeeds> keycode_count;
  std::array<std::vector<int32_t>, kMaxSeeds> keycode_first_list_pos;
  std::array<int32_t, kMaxSeeds> keycode_first_list_nb{};
};

// The listed-key tables of every seed slot (the key tables are made by the first build).
void AllocInitKeyTables(KeyTables& keys);

}  // namespace vrim
