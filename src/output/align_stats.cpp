#include "output/align_stats.h"

namespace vrim {

int compute_MA_stats(const uint8_t*, const uint8_t*, MA*, Feature*) { return 0; }

}  // namespace vrim
