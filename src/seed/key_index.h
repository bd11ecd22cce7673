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

// Calls visit(k, begin, count) for every key whose positions the last build of seed s kept:
// list[begin .. begin + count), in increasing order, read as the scans read the index; the
// keys in the order the build met them, or every key in turn when it met too many to list
// (nkeys: the seed's key count). ahead(k) is called for the key kAhead places on (the keys met
// lie at random in tables far larger than the caches), whose table entry is fetched too.
template <typename Visit, typename Ahead>
void ForEachKeptKey(const KeyTables& keys, int s, int32_t nkeys, const int32_t* list, Visit visit,
                    Ahead ahead) {
  const int32_t* first = keys.keycode_first[s].data();
  auto walk = [&](int32_t k) {
    const int32_t i = first[k];
    if (i < 0) return;
    const int32_t e = first[k + 1];
    int32_t n = 0;
    while (i + n != e && list[i + n] >= 0) ++n;
    if (n) visit(k, i, n);
  };
  const int32_t nb = keys.keycode_first_list_nb[s];
  if (nb < kKeyListMax) {
    const int32_t* met = keys.keycode_first_list_pos[s].data();
    constexpr int32_t kAhead = 16;
    for (int32_t n = 0; n < nb; ++n) {
      if (n + kAhead < nb) {
        __builtin_prefetch(first + met[n + kAhead]);
        ahead(met[n + kAhead]);
      }
      walk(met[n]);
    }
  } else {
    for (int32_t k = 0; k < nkeys; ++k) walk(k);
  }
}

// Ascending int comparator used for the key and diagonal lists.
int CompareInts(const void* a, const void* b);

// Ends the run with an error when a seed of gp_motif is wider than kMaxSeedWeight bits, or
// when the key tables of the seeds for the given number of strands would not fit the
// machine's memory. Called once at set-up, before any key table is allocated.
void CheckSeedTableLimits(const Options& opt, int strands = 1);

}  // namespace vrim
