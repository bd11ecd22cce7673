#include "output/view.h"

namespace vrim {

void display_MA(const uint8_t*, const uint8_t*, const MA*) {}

}  // namespace vrim
