// The key lists of every seed for one scan. With other threads to hand work to, the seeds
// after the first are built there while the calling thread builds the first: at the start
// of a threaded run every strand builds its index at once and the workers have nothing else
// to do yet.
#pragma once
#include <cstdint>
#include <vector>

#include "search/scan.h"

namespace vrim {

// lists[s]: the position list of seed s over indexed[0, length) (see CreateKeyList); the
// key tables of f.keys and the count of removed keys in f.counters as a one-by-one build
// leaves them. Messages of a build on another thread (an allocation error) reach the
// error stream in seed order, as the calling thread's own.
void BuildKeyLists(const uint8_t* indexed, int32_t length, const ScanStrand& f,
                   const ScanHooks& hooks, std::vector<std::vector<int32_t>>& lists);

}  // namespace vrim
