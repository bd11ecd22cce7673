// Stand-in for the sort subsystem's -s setter while it is not linked; the real definition
// takes precedence over this weak one.
#include "post/sort.h"

namespace vrim {
__attribute__((weak)) void SetSortParameters(int32_t v) {
  gp_sort = v;
  gp_sort_rule = v / 10;
}
}  // namespace vrim
