// The banded programme of the gap alignment in two forms, a plain one and a 16-bit vector
// one (AVX2, chosen at run time), with identical results where the vector one applies.
// Assembly uses GapAlign; the two forms are declared here so that a test can compare them.
#pragma once
#include <cstdint>

#include "assembly/assembly_state.h"
#include "sequence/run_context.h"

namespace vrim {

// The rectangle of a banded alignment: room1 x room2 letters from the anchor (a1, a2), the
// band of diagonals [dlo, dhi], cells dropped below limit.
struct BandRect {
  const uint8_t* first;
  int32_t a1;
  int32_t room1;
  const uint8_t* second;
  int32_t a2;
  int32_t room2;
  int32_t dlo;
  int32_t dhi;
  int32_t limit;
};

// One gap alignment: its rectangle, the result read on diagonal q.
struct GapJob : BandRect {
  int32_t q;
};

// Both return false when the band empties; otherwise *out = max(H, G) of the last step on
// diagonal q (ALIGN_MINUS_INF, or a value near it, when q was dropped or only minus infinity
// reaches it).
bool GapBandPlain(const RunContext& run, const GapJob& job, int32_t* out, AssemblyState* f);
// The vector form, for bands within 15 diagonals of the anchor on both sides and rooms whose
// scores stay far inside 16 bits; *applied is false (and nothing is computed) when the job
// or the machine does not fit it. f holds its byte tables of the score matrix.
bool GapBandVector(const RunContext& run, const GapJob& job, int32_t* out, bool* applied,
                   AssemblyState* f);

}  // namespace vrim
