// One key index over many chunks of the first sequence: per seed and key, the positions
// that each chunk's own index keeps (its exclusions and its trimming of over-represented
// keys), chunk after chunk, each chunk's positions in increasing order.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "base/options.h"
#include "base/strand_counters.h"
#include "seed/key_tables.h"
#include "sequence/run_context.h"

namespace vrim {

// One kept position: the chunk and the window end counted from the chunk's start.
struct ChunkPosition {
  int32_t chunk;
  int32_t g;
};

struct MultiKeyIndex {
  int32_t nchunks = 0;
  // Per seed: positions of key k are entries[s][key_begin[s][k] .. key_begin[s][k + 1]).
  std::array<std::vector<uint32_t>, kMaxSeeds> key_begin;
  std::array<std::vector<ChunkPosition>, kMaxSeeds> entries;
};

// Builds the index of chunks [0, nchunks) of letters (chunk c at chunkstart[c], chunksize[c]
// letters), each through CreateKeyList on the scratch key tables. The keys each chunk's build
// removes are counted in chunk_counters[c].
void BuildMultiKeyIndex(const uint8_t* letters, int32_t nchunks, const int32_t* chunksize,
                        const int32_t* chunkstart, const RunContext& run, KeyTables& scratch,
                        std::vector<StrandCounters>& chunk_counters, MultiKeyIndex& index);

}  // namespace vrim
