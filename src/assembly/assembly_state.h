// The assembly state of one strand: the aligners' work buffers and the MA list that
// assembly appends to.
#pragma once
#include <cstdint>
#include <vector>

#include "assembly/byte_scores.h"
#include "base/strand_counters.h"
#include "search/scan_state.h"
#include "search/tuple.h"
#include "sequence/run_context.h"

namespace vrim {

struct MA;

inline constexpr int32_t kBuffer01Cells = 4194304;  // + 1

struct AssemblyState {
  std::vector<int32_t> buffer01;  // work buffer of the banded aligners
  // A band too wide for buffer01 at its largest (see the banded kernels).
  std::vector<int32_t> wide;
  // The score matrix as bytes for the vector kernels, rebuilt when the matrix changes.
  ByteScores byte_scores;
  MA* list_MA_head = nullptr;
  MA* list_MA_tail = nullptr;
};

// Allocates the aligners' work buffer of size + 1 cells.
void initialise_aligment(int32_t size, AssemblyState& a);

// The parts of a strand record that assembly works on: the scan state it reads (offset,
// chunk indexes, strand), the thresholds of the -O rule, its own state, the counters.
struct AssemblyStrand {
  const RunContext* run = nullptr;
  const ScanState* scan = nullptr;
  ScoreThresholds* limits = nullptr;
  AssemblyState* state = nullptr;
  StrandCounters* counters = nullptr;
};

}  // namespace vrim
