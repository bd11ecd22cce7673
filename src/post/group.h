// Grouping of neighbouring MAs within growing windows, and their joining.
#pragma once
#include <cstdint>

#include "assembly/assembly_state.h"
#include "assembly/ma.h"
#include "base/strand_counters.h"
#include "sequence/run_context.h"

namespace vrim {

struct RegroupQueue;
struct RegroupTree;

// Grouping state of one strand's current pass.
struct GroupState {
  int32_t window_size = 0;
  int32_t window_limit = 0;
  RegroupQueue* regroup_queue = nullptr;
  RegroupTree* regroup_tree = nullptr;
  // Longest search path the tree accepts (its path buffers hold this many steps).
  int32_t avl_path_max = 256;
};

// The parts of a strand record that grouping works on: the MA list (in the assembly
// state), the grouping state and the counters.
struct GroupStrand {
  const RunContext* run = nullptr;
  AssemblyState* list = nullptr;
  GroupState* group = nullptr;
  StrandCounters* counters = nullptr;
};

// Groups the strand's MA list run by run of equal chunk_R.
void regroup_MA_list(const GroupStrand& f);

}  // namespace vrim
