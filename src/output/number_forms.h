// Numbers printed as the tools whose formats the interchange writers follow print them.
#pragma once
#include <cstddef>

namespace vrim {

// blastn's tabular E-value: "0.0" below 1e-180, then 3 significant digits in exponent form
// below 0.0009, then 3, 2, 1 and 0 decimals below 0.1, 1, 10 and above.
void FormatBlastEvalue(double evalue, char* buf, size_t size);

// blastn's tabular bit score: one decimal up to 99.9, the integer part up to 99999, then 4
// significant digits in exponent form.
void FormatBlastBitScore(double bits, char* buf, size_t size);

// The BED score column, 0 to 1000: the bit score rounded, negative scores as 0 and scores
// from 1000 bits up as 1000.
long BedScore(double bits);

}  // namespace vrim
