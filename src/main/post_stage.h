// The post-processing of one strand's MA list for one first-file chunk: grouping, the
// extension past the chains (when asked for), filtering and sorting.
#pragma once
#include <cstdint>

#include "assembly/assembly_state.h"
#include "base/strand_counters.h"
#include "main/strand.h"

namespace vrim {

struct DriverContext;

// What the stage works on: the list (in assembly) and the work records of its steps. The
// strand record provides them, or a thread's own records for work done ahead of its turn.
struct PostParts {
  AssemblyState* assembly = nullptr;
  GroupState* group = nullptr;
  ExtendState* extend = nullptr;
  TrinucTables* tri = nullptr;
  AlignCore* align = nullptr;
  StrandCounters* counters = nullptr;
  const ScoreThresholds* limits = nullptr;  // the chunk's thresholds
  const uint8_t* first_seq = nullptr;       // the chunk's letters on the strand
  int32_t first_size = 0;
};

inline PostParts PostPartsOf(Strand& f) {
  return {&f.assembly, &f.group,  &f.extend,        &f.tri,           &f.align,
          &f.counters, &f.limits, f.scan.first_seq, f.scan.first_size};
}

// Runs the stage; count numbers the strand's stage sequence in the run (the selected-chunk
// run writes the stage texts of the second one). Returns the processor time other threads
// spent on it.
int64_t RunPostStage(const DriverContext& d, const PostParts& p, int count);

}  // namespace vrim
