/*
 * Turns E-values, bit scores and BED scores into the short text or integer that a result line
 * carries, each function choosing by the range of its argument alone.
 */
#include "output/number_forms.h"

#include <cmath>
#include <cstdio>

namespace vrim {

void FormatBlastEvalue(double evalue, char* buf, size_t size) {
  if (evalue < 1.0e-180)
    std::snprintf(buf, size, "0.0");
  else if (evalue < 0.0009)
    std::snprintf(buf, size, "%.2e", evalue);
  else if (evalue < 0.1)
    std::snprintf(buf, size, "%.3f", evalue);
  else if (evalue < 1.0)
    std::snprintf(buf, size, "%.2f", evalue);
  else if (evalue < 10.0)
    std::snprintf(buf, size, "%.1f", evalue);
  else
    std::snprintf(buf, size, "%.0f", evalue);
}

// The integer form truncates, so 150.9 prints as 150.
void FormatBlastBitScore(double bits, char* buf, size_t size) {
  if (bits > 99999)
    std::snprintf(buf, size, "%.3e", bits);
  else if (bits > 99.9)
    std::snprintf(buf, size, "%ld", static_cast<long>(bits));
  else
    std::snprintf(buf, size, "%.1f", bits);
}

long BedScore(double bits) {
  // The negated test also catches NaN, which lround could not convert.
  if (!(bits > 0)) return 0;
  if (bits >= 1000) return 1000;
  return std::lround(bits);
}

}  // namespace vrim
