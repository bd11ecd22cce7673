// Grouping of neighbouring MAs within growing windows, and their joining.
#pragma once
#include <cstdint>

#include "assembly/ma.h"

namespace vrim {

// -W, -w
inline int32_t gp_win_min = 64;
inline int32_t gp_win_max = 65536;
inline double gp_win_coef = 16.0;

// Groups f's MA list run by run of equal chunk_R.
void regroup_MA_list(Feature* f);

}  // namespace vrim
