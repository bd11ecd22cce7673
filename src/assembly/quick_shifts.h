// The cheap extensions' shifts after the first one, looked at all at once on 16-bit lanes
// (AVX2, chosen at run time), and the extensions with a choice of form for the test that
// compares them.
#pragma once
#include <cstdint>

#include "assembly/assembly_state.h"
#include "sequence/run_context.h"

namespace vrim {

// Shift of the i-th run of a cheap extension: 0, +1, -1, +2, -2, ..., +delta, -delta.
inline int32_t ShiftOf(int32_t i) {
  return (i & 1) ? (i + 1) / 2 : -(i / 2);
}

// The state after shift 0 of a cheap extension, with what the other shifts read.
struct QuickShiftJob {
  const uint8_t* first;
  int32_t a1;  // anchor: end1 (end extension) or begin1 (begin extension)
  const uint8_t* second;
  int32_t a2;
  int32_t room2;
  int32_t L;  // letters a run may consume
  int32_t X;
  int32_t best;        // after shift 0
  int32_t k_best;      // after shift 0 (its shift is 0)
  int32_t self_shift;  // the shift that pairs each letter with itself, or any value beyond delta
};

// The first shift, as an index i in 1..2 delta of the order +1, -1, +2, -2, ..., whose run
// from the state after shift 0 finds a better score or reaches the end of the room: the
// shifts before it change nothing, so the serial loop may start there. 2 delta + 1 when no
// shift does; -1 when the vector form does not apply (the serial loop then starts at 1).
// f holds the byte tables of the score matrix.
int32_t FirstTellingShiftEnd(const RunContext& run, const QuickShiftJob& job, AssemblyState* f);
int32_t FirstTellingShiftBegin(const RunContext& run, const QuickShiftJob& job, AssemblyState* f);

// The cheap extensions of kernels.h, with (vector = true, as they run) or without the
// vector search of the shifts.
int ExtendEndQuickWith(bool vector, const RunContext& run, const uint8_t* first, int32_t end1,
                       int32_t room1, const uint8_t* second, int32_t end2, int32_t room2, int32_t X,
                       int32_t& best, int32_t& new_end1, int32_t& new_end2, AssemblyState* f);
int ExtendBeginQuickWith(bool vector, const RunContext& run, const uint8_t* first, int32_t begin1,
                         int32_t room1, const uint8_t* second, int32_t begin2, int32_t room2,
                         int32_t X, int32_t& best, int32_t& new_begin1, int32_t& new_begin2,
                         AssemblyState* f);

}  // namespace vrim
