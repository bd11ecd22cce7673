#include "output/psl.h"

namespace vrim {

void print_MA_PSL_field(const uint8_t*, const uint8_t*, const MA*, int) {}

}  // namespace vrim
