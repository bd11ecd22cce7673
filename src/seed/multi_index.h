// One key index over many chunks of the first sequence: per seed and key, the positions
// that each chunk's own index keeps (its exclusions and its trimming of over-represented
// keys), chunk after chunk, each chunk's positions in increasing order.
#pragma once
#include <algorithm>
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
  // An entry is the window's last letter in the concatenated letters (chunk start + g - 1):
  // 4 bytes, and in chunk order, since the chunks lie in order; its chunk is the last one
  // starting at or before it.
  std::array<std::vector<uint32_t>, kMaxSeeds> key_begin;
  std::array<std::vector<uint32_t>, kMaxSeeds> entries;
  // chunk_start[c] for every chunk, then UINT32_MAX.
  std::vector<uint32_t> chunk_start;
  // The chunk of a letter without a search through the chunk starts: for the block of
  // letters [b << block_shift, (b + 1) << block_shift), block_chunk[b] is the chunk of its
  // first letter (the last one starting at or before it) when at most one more chunk starts
  // in the block, else the complement of that chunk.
  int32_t block_shift = 0;
  std::vector<int32_t> block_chunk;

  // The lookup as plain pointers, for loops that also write memory.
  struct Lookup {
    const int32_t* block_chunk;
    const uint32_t* start;
    int32_t shift;
    int32_t nchunks;

    int32_t ChunkOf(uint32_t last) const {
      const int32_t c = block_chunk[last >> shift];
      if (c >= 0) return c + (last >= start[c + 1]);
      return static_cast<int32_t>(std::upper_bound(start + ~c + 1, start + nchunks, last) - start -
                                  1);
    }
  };
  Lookup ChunkLookup() const {
    return {block_chunk.data(), chunk_start.data(), block_shift, nchunks};
  }
  int32_t ChunkOf(uint32_t last) const { return ChunkLookup().ChunkOf(last); }
  ChunkPosition At(int s, uint32_t i) const {
    const uint32_t last = entries[static_cast<size_t>(s)][i];
    const int32_t c = ChunkOf(last);
    return {c, static_cast<int32_t>(last - chunk_start[static_cast<size_t>(c)]) + 1};
  }
};

// The chunk starts and the chunk lookup of index (chunk starts ascending).
void BuildChunkLookup(int32_t nchunks, const int32_t* chunksize, const int32_t* chunkstart,
                      MultiKeyIndex& index);

// Builds the index of chunks [0, nchunks) of letters (chunk c at chunkstart[c], chunksize[c]
// letters, chunk starts ascending), each through CreateKeyList on the scratch key tables.
// The keys each chunk's build removes are counted in keys_removed[c] (one per chunk).
void BuildMultiKeyIndex(const uint8_t* letters, int32_t nchunks, const int32_t* chunksize,
                        const int32_t* chunkstart, const RunContext& run, KeyTables& scratch,
                        std::vector<int64_t>& keys_removed, MultiKeyIndex& index);

}  // namespace vrim
