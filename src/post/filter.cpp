#include "post/filter.h"

namespace vrim {

void filter_MA_list(Feature*, const uint8_t*, const uint8_t*, const int32_t*, MAStatsFn) {}
int filter_MA(Feature*, MA*, const uint8_t*, const uint8_t*, MAStatsFn) { return 0; }
double trinucleotide_entropy(const int32_t[64]) { return 0; }
double trinucleotide_mutual_information(const int32_t[64][64]) { return 0; }
void computeTrinucleotideBackground(const int32_t[64], const int32_t[64], double[64][64]) {}

}  // namespace vrim
