// Seed hit scans: index the first sequence, walk the second, chain hits into tuples and
// flush finished chains into assembly.
#pragma once
#include <cstdint>
#include <functional>
#include <vector>

#include "base/strand_counters.h"
#include "search/scan_state.h"
#include "search/tuple.h"
#include "seed/key_tables.h"
#include "sequence/run_context.h"

namespace vrim {

// Sets run.gv_delta_shift: 0, -1, +1, ..., -delta, +delta (2 delta + 2 entries).
void initialise_deltashift(RunContext& run);

// The parts of a strand record that the scan works on.
struct ScanStrand {
  const RunContext* run = nullptr;
  KeyTables* keys = nullptr;
  ScanState* scan = nullptr;
  ScoreThresholds* limits = nullptr;
  StrandCounters* counters = nullptr;
};

// The stages the scans hand work to: assembly of a finished chain and the progress bar.
// Both get strand, the record of the strand that the scan works for.
struct ScanHooks {
  int (*assemble)(TupleList* chain, int32_t tuples, const uint8_t* first, int32_t first_len,
                  const uint8_t* second, int32_t second_len, void* strand) = nullptr;
  void (*progress)(int64_t pos, int64_t total, void* strand) = nullptr;
  void* strand = nullptr;
  // Whether assemble works on the chain at once on the scan's thread (else it hands the
  // chain to other threads): the flush then fetches the letters of the chains ahead.
  bool assembles_here = true;
  // Other threads the scan may hand work to: run_ahead(task, helpers) runs task there soon,
  // before work queued earlier. None: the scan does all its work itself.
  void (*run_ahead)(std::function<void()> task, void* helpers) = nullptr;
  void* helpers = nullptr;
};

int ScanHitsSelf(const uint8_t* letters, int32_t L, const ScanStrand& f, const ScanHooks& hooks);
int ScanHitsSelfReverse(const uint8_t* indexed, const uint8_t* scanned, int32_t L,
                        const ScanStrand& f, const ScanHooks& hooks);
int ScanHitsChunks(const uint8_t* indexed, int32_t L1, const uint8_t* second, int32_t L2,
                   int32_t nbchunks, const int32_t* chunksize, const int32_t* chunkstart,
                   const ScanStrand& f, const ScanHooks& hooks);

// final = 0: assemble the finished chains (budget of 5 alive chains, tail kept);
// final = 1: assemble every chain.
int FlushTupleLists(const uint8_t* first, int32_t first_len, const uint8_t* second,
                    int32_t second_len, int final, const ScanStrand& f, const ScanHooks& hooks);

}  // namespace vrim
