// Local alignment kernels of assembly: segment scores, banded X-drop gap alignment and
// extensions, trinucleotide entropy.
#pragma once
#include <cstdint>

#include "assembly/assembly_state.h"
#include "sequence/run_context.h"

namespace vrim {

int32_t SegmentScore(const RunContext& run, const uint8_t* first, int32_t start1,
                     const uint8_t* second, int32_t start2, int32_t n);
int32_t GapAlign(const RunContext& run, const uint8_t* first, int32_t start1, int32_t len1,
                 const uint8_t* second, int32_t start2, int32_t len2, int32_t allowance,
                 AssemblyState* f);
// Extensions: best, and the two coordinates, are written only when something better than the
// incoming best is found. room1 and room2 must not exceed the letters available beyond the
// anchor. The cheap ones also read up to gv_delta letters on the aligned side of the anchor,
// so they are meant for alignments away from the sequence borders; f holds their byte
// tables of the score matrix.
int ExtendBeginQuick(const RunContext& run, const uint8_t* first, int32_t begin1, int32_t room1,
                     const uint8_t* second, int32_t begin2, int32_t room2, int32_t X, int32_t& best,
                     int32_t& new_begin1, int32_t& new_begin2, AssemblyState* f);
int ExtendEndQuick(const RunContext& run, const uint8_t* first, int32_t end1, int32_t room1,
                   const uint8_t* second, int32_t end2, int32_t room2, int32_t X, int32_t& best,
                   int32_t& new_end1, int32_t& new_end2, AssemblyState* f);
int ExtendBeginBanded(const RunContext& run, const uint8_t* first, int32_t begin1, int32_t room1,
                      const uint8_t* second, int32_t begin2, int32_t room2, int32_t X,
                      int32_t& best, int32_t& new_begin1, int32_t& new_begin2, AssemblyState* f);
int ExtendEndBanded(const RunContext& run, const uint8_t* first, int32_t end1, int32_t room1,
                    const uint8_t* second, int32_t end2, int32_t room2, int32_t X, int32_t& best,
                    int32_t& new_end1, int32_t& new_end2, AssemblyState* f);
double TrinucEntropy(const uint8_t* letters, int32_t start, int32_t n);

}  // namespace vrim
