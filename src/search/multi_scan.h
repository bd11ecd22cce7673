// One pass over a chunk of the second file against the index of all first-file chunks:
// the seed hits, sorted by the first-file chunk they belong to, each chunk's hits in the
// order a scan against that chunk's own index meets them.
#pragma once
#include <cstdint>
#include <vector>

#include "search/pair_scan.h"
#include "seed/multi_index.h"

namespace vrim {

struct ChunkHits {
  std::vector<int32_t> chunks;  // first-file chunks with hits, ascending
  std::vector<size_t> begin;    // hits of chunks[k]: hits[begin[k] .. begin[k + 1])
  std::vector<PairHit> hits;
  // Work space kept between calls: the hits in the order of the pass, each with its
  // window's last letter in the concatenated first-file letters (as the index lists it).
  struct Raw {
    uint32_t last;
    uint32_t ps;
  };
  std::vector<Raw> raw;
  std::vector<uint32_t> count;  // per first-file chunk
};

// Finds the hits of Y[0, LY) in the index (LY at most kPairScanLongest).
void GatherChunkHits(const MultiKeyIndex& index, const RunContext& run, const uint8_t* Y,
                     int32_t LY, ChunkHits& out);

}  // namespace vrim
