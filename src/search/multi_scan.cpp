#include "search/multi_scan.h"

#include <algorithm>

#include "search/scan_internal.h"

namespace vrim {

void GatherChunkHits(const MultiKeyIndex& index, const RunContext& run, const uint8_t* Y,
                     int32_t LY, ChunkHits& out) {
  const Options& opt = *run.opt;
  const int32_t nseeds = opt.gp_nb_motifs;
  scan_internal::SeedKeyOps ops[kMaxSeeds];
  for (int s = 0; s < nseeds; ++s) scan_internal::BuildKeyOps(opt, s, ops[s]);
  out.raw.clear();
  scan_internal::KeyCursor cursor(Y, LY, run.code_nokey, run.gv_seed_layout);
  for (int32_t p = 0; p < LY; ++p) {
    for (int32_t s = 0; s < nseeds; ++s) {
      const int64_t key = cursor.Key(s, ops[s]);
      if (key < 0) continue;
      const uint32_t* kb = index.key_begin[static_cast<size_t>(s)].data();
      const ChunkPosition* e = index.entries[static_cast<size_t>(s)].data();
      for (uint32_t i = kb[key], end = kb[key + 1]; i < end; ++i)
        out.raw.push_back({e[i].chunk, PairHit{p, e[i].g, s}});
    }
    cursor.Advance();
  }
  // Counting sort by chunk; each chunk keeps the order of the pass.
  out.count.resize(static_cast<size_t>(index.nchunks), 0);
  out.chunks.clear();
  for (const ChunkHits::Raw& r : out.raw) {
    if (out.count[static_cast<size_t>(r.chunk)]++ == 0) out.chunks.push_back(r.chunk);
  }
  std::sort(out.chunks.begin(), out.chunks.end());
  out.begin.assign(out.chunks.size() + 1, 0);
  for (size_t k = 0; k < out.chunks.size(); ++k) {
    const size_t n = out.count[static_cast<size_t>(out.chunks[k])];
    out.begin[k + 1] = out.begin[k] + n;
    out.count[static_cast<size_t>(out.chunks[k])] = static_cast<uint32_t>(out.begin[k]);
  }
  out.hits.resize(out.raw.size());
  for (const ChunkHits::Raw& r : out.raw)
    out.hits[out.count[static_cast<size_t>(r.chunk)]++] = r.hit;
  for (int32_t c : out.chunks) out.count[static_cast<size_t>(c)] = 0;
}

}  // namespace vrim
