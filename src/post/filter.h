// Filtering of MAs by score and trinucleotide entropy; entropy and mutual information.
#pragma once
#include <cstdint>

#include "assembly/ma.h"

namespace vrim {

// Background probability of each (first, second) trinucleotide pair.
inline double gv_trinuc_prob[64][64];

// The alignment statistics of one MA (computed by the output stage, which sits above this
// one); the driver passes that routine in.
using MAStatsFn = int (*)(const uint8_t* first, const uint8_t* second, MA* ma, Feature* f);

void filter_MA_list(Feature* f, const uint8_t* first, const uint8_t* second,
                    const int32_t* chunkstart, MAStatsFn stats);
// Returns 1 when the MA is to be removed.
int filter_MA(Feature* f, MA* ma, const uint8_t* first, const uint8_t* second, MAStatsFn stats);
double trinucleotide_entropy(const int32_t counts[64]);
double trinucleotide_mutual_information(const int32_t tri_pair[64][64]);
void computeTrinucleotideBackground(const int32_t tri1[64], const int32_t tri2[64],
                                    double prob[64][64]);

}  // namespace vrim
