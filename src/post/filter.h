// Filtering of MAs by score and trinucleotide entropy; entropy and mutual information.
#pragma once
#include <cstdint>

#include "assembly/assembly_state.h"
#include "assembly/ma.h"
#include "sequence/run_context.h"

namespace vrim {

// Trinucleotide tables of the alignment statistics of one MA, cleared per MA: filled by the
// statistics, read by the filter.
struct TrinucTables {
  int32_t tri_L[64] = {};
  int32_t tri_R[64] = {};
  int32_t tri_match[64] = {};
  int32_t tri_pair[64][64] = {};
  // Whether tri_pair is counted: only the mutual information reads it, and only sort
  // criterion 2 reads that, so the other runs leave the 16 KB table alone.
  bool count_pairs = true;
};

// The alignment statistics of one MA (computed by the output stage, which sits above this
// one); the driver passes that routine in, with the work record ctx it is called with.
using MAStatsFn = int (*)(const uint8_t* first, const uint8_t* second, MA* ma, TrinucTables& tri,
                          void* ctx);
struct MAStatsHook {
  MAStatsFn fn = nullptr;
  void* ctx = nullptr;
};

// The parts of a strand record that the filter works on.
struct FilterStrand {
  const RunContext* run = nullptr;
  AssemblyState* list = nullptr;
  const ScoreThresholds* limits = nullptr;
  TrinucTables* tri = nullptr;
};

void filter_MA_list(const FilterStrand& f, const uint8_t* first, const uint8_t* second,
                    const int32_t* chunkstart, const MAStatsHook& stats);
// Returns 1 when the MA is to be removed.
int filter_MA(const FilterStrand& f, MA* ma, const uint8_t* first, const uint8_t* second,
              const MAStatsHook& stats);
double trinucleotide_entropy(const int32_t counts[64]);
// gv_trinuc_prob is the background of the pairs (the run context's).
double trinucleotide_mutual_information(const int32_t tri_pair[64][64],
                                        const double gv_trinuc_prob[64][64]);
void computeTrinucleotideBackground(const int32_t tri1[64], const int32_t tri2[64],
                                    double prob[64][64]);

}  // namespace vrim
