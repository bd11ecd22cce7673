// The search space (m, n) of the E-values and score thresholds.
#pragma once
#include <cstdint>

#include "stats/karlin.h"

namespace vrim {

// Set from a run profile, so that a run on part of the records uses the whole run's m and n.
struct ProfileSearchSpace {
  bool in_use = false;
  int32_t m = 0;
  int32_t n = 0;
  bool m_per_chunk = false;  // m is each first-file chunk's own size
};
inline ProfileSearchSpace gv_profile_space;

// m for a first-file chunk of chunk_size letters in a first file of first_size letters:
// the chunk's size under -S, the whole file's otherwise, unless a profile decides.
inline int32_t SearchSpaceM(int32_t chunk_size, int32_t first_size) {
  if (gv_profile_space.in_use)
    return gv_profile_space.m_per_chunk ? chunk_size : gv_profile_space.m;
  return gp_selected_chunk != 0 ? chunk_size : first_size;
}

// n for a second file of second_size letters.
inline int32_t SearchSpaceN(int32_t second_size) {
  return gv_profile_space.in_use ? gv_profile_space.n : second_size;
}

}  // namespace vrim
