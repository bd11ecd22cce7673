#include "seed/multi_index.h"

#include <algorithm>

#include "base/alloc.h"
#include "seed/key_index.h"

namespace vrim {

namespace {

struct KeptPosition {
  uint32_t key;
  uint32_t last;  // the window's last letter in the concatenated letters
};

}  // namespace

// Blocks of half the average chunk length or less: most hold at most one chunk start, and the
// table holds about two to four entries per chunk.
void BuildChunkLookup(int32_t nchunks, const int32_t* chunksize, const int32_t* chunkstart,
                      MultiKeyIndex& index) {
  index.nchunks = nchunks;
  Allocate("chunk_start", "BuildMultiKeyIndex()", [&] {
    index.chunk_start.assign(chunkstart, chunkstart + nchunks);
    index.chunk_start.push_back(UINT32_MAX);
  });
  const int64_t end = nchunks ? int64_t{chunkstart[nchunks - 1]} + chunksize[nchunks - 1] : 0;
  int32_t shift = 0;
  while (shift < 30 && (end >> (shift + 1)) >= 2 * int64_t{nchunks}) ++shift;
  index.block_shift = shift;
  const size_t blocks = static_cast<size_t>(end >> shift) + 1;
  Allocate("block_chunk", "BuildMultiKeyIndex()", [&] { index.block_chunk.assign(blocks, 0); });
  int32_t c = 0;
  for (size_t b = 0; b < blocks; ++b) {
    const int64_t first = static_cast<int64_t>(b) << shift;
    const int64_t next = first + (int64_t{1} << shift);
    while (c + 1 < nchunks && chunkstart[c + 1] <= first) ++c;
    const bool one = c + 2 >= nchunks || chunkstart[c + 2] >= next;
    index.block_chunk[b] = one ? c : ~c;
  }
}

void BuildMultiKeyIndex(const uint8_t* letters, int32_t nchunks, const int32_t* chunksize,
                        const int32_t* chunkstart, const RunContext& run, KeyTables& scratch,
                        std::vector<int64_t>& keys_removed, MultiKeyIndex& index) {
  const Options& opt = *run.opt;
  BuildChunkLookup(nchunks, chunksize, chunkstart, index);
  std::vector<int32_t> list;
  StrandCounters counters;
  for (int s = 0; s < opt.gp_nb_motifs; ++s) {
    const int32_t nkeys = int32_t{1} << opt.gp_motif_weight[s];
    std::vector<uint32_t>& begin = index.key_begin[static_cast<size_t>(s)];
    std::vector<uint32_t>& entries = index.entries[static_cast<size_t>(s)];
    Allocate("key_begin", "BuildMultiKeyIndex()",
             [&] { begin.assign(static_cast<size_t>(nkeys) + 1, 0); });
    // One build per chunk: its kept positions, key by key, wait in kept (in the order of the
    // chunks, each chunk's in the order its own index lists them) until every key's count
    // is known; then each goes to its key's place.
    std::vector<KeptPosition> kept;
    // At most one per window: reserved at once, so that the growth of a list of millions
    // of records' windows does not hold the old and the new copy together.
    int64_t windows = 0;
    for (int32_t c = 0; c < nchunks; ++c)
      windows += std::max<int64_t>(0, int64_t{chunksize[c]} - opt.gp_motif_span[s] + 1);
    Allocate("kept", "BuildMultiKeyIndex()", [&] { kept.reserve(static_cast<size_t>(windows)); });
    for (int32_t c = 0; c < nchunks; ++c) {
      counters.nb_keys_removed = 0;
      CreateKeyList(letters + chunkstart[c], chunksize[c], s, run, scratch, counters, list);
      keys_removed[static_cast<size_t>(c)] += counters.nb_keys_removed;
      const uint32_t last = static_cast<uint32_t>(chunkstart[c]) - 1;
      ForEachKeptKey(
          scratch, s, nkeys, list.data(),
          [&](int32_t k, int32_t i, int32_t n) {
            begin[static_cast<size_t>(k) + 1] += static_cast<uint32_t>(n);
            for (int32_t g = i; g < i + n; ++g)
              kept.push_back({static_cast<uint32_t>(k), last + static_cast<uint32_t>(list[g])});
          },
          [](int32_t) {});
    }
    std::vector<int32_t>().swap(list);
    for (int32_t k = 0; k < nkeys; ++k)
      begin[static_cast<size_t>(k) + 1] += begin[static_cast<size_t>(k)];
    Allocate("entries", "BuildMultiKeyIndex()",
             [&] { entries.assign(begin[static_cast<size_t>(nkeys)], 0); });
    std::vector<uint32_t> fill(begin.begin(), begin.end() - 1);
    for (const KeptPosition& p : kept) entries[fill[p.key]++] = p.last;
  }
}

}  // namespace vrim
