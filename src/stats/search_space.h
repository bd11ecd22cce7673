// The search space (m, n) of the E-values and score thresholds.
#pragma once
#include <cstdint>

#include "sequence/run_context.h"

namespace vrim {

// m for a first-file chunk of chunk_size letters in a first file of first_size letters:
// the chunk's size under -S, the whole file's otherwise, unless a profile decides.
inline int32_t SearchSpaceM(const RunContext& run, int32_t chunk_size, int32_t first_size) {
  const ProfileSearchSpace& gv_profile_space = run.gv_profile_space;
  if (gv_profile_space.in_use)
    return gv_profile_space.m_per_chunk ? chunk_size : gv_profile_space.m;
  return run.opt->gp_selected_chunk != 0 ? chunk_size : first_size;
}

// n for a second file of second_size letters.
inline int32_t SearchSpaceN(const RunContext& run, int32_t second_size) {
  return run.gv_profile_space.in_use ? run.gv_profile_space.n : second_size;
}

}  // namespace vrim
