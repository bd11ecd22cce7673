// Per-seed index of the key positions of one chunk.
#pragma once
#include <cstdint>
#include <vector>

#include "base/strand_counters.h"
#include "seed/key_tables.h"
#include "sequence/run_context.h"

namespace vrim {

// Widest seed key the index supports: the key tables hold 2^weight entries.
inline constexpr int32_t kMaxSeedWeight = 30;

// Builds the index of seed s over letters[0, length) into the strand's key tables and returns the
// compressed position list in listcompress. The positions of key k are read from
// i = keycode_first[s][k] (none when negative) while i != keycode_first[s][k + 1] and
// listcompress[i] >= 0. Returns 0.
// Keys removed by the trim are counted in counters.
int CreateKeyList(const uint8_t* letters, int32_t length, int s, const RunContext& run,
                  KeyTables& keys, StrandCounters& counters, std::vector<int32_t>& listcompress);

// Ascending int comparator used for the key and diagonal lists.
int CompareInts(const void* a, const void* b);

// Ends the run with an error when a seed of gp_motif is wider than kMaxSeedWeight bits, or
// when the key tables of the seeds for the given number of strands would not fit the
// machine's memory. Called once at set-up, before any key table is allocated.
void CheckSeedTableLimits(const Options& opt, int strands = 1);

}  // namespace vrim
