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
  out.count.resize(static_cast<size_t>(index.nchunks), 0);
  out.chunks.clear();
  uint32_t* const count = out.count.data();
  // Keys are computed kAhead positions ahead and their table entries fetched; kRange
  // positions ahead the key's range is read and its first positions fetched.
  constexpr int32_t kAhead = 16, kRange = 8, kRing = 32;
  constexpr uint32_t kPerLine = 64 / sizeof(uint32_t), kListFetched = 8 * kPerLine;
  struct Ahead {
    int32_t key[kMaxSeeds];
    uint32_t begin[kMaxSeeds];
    uint32_t end[kMaxSeeds];
  };
  std::vector<Ahead> ring(kRing);
  const uint32_t* kb[kMaxSeeds];
  const uint32_t* entries[kMaxSeeds];
  for (int32_t s = 0; s < nseeds; ++s) {
    kb[s] = index.key_begin[static_cast<size_t>(s)].data();
    entries[s] = index.entries[static_cast<size_t>(s)].data();
  }
  const MultiKeyIndex::Lookup lookup = index.ChunkLookup();
  scan_internal::KeyCursor cursor(Y, LY, run.code_nokey, run.gv_seed_layout);
  auto fetch_key = [&](int32_t t) {
    if (t >= LY) return;
    Ahead& a = ring[static_cast<size_t>(t & (kRing - 1))];
    for (int32_t s = 0; s < nseeds; ++s) {
      const int64_t key = cursor.Key(s, ops[s]);
      a.key[s] = static_cast<int32_t>(key);
      if (key >= 0) __builtin_prefetch(kb[s] + key);
    }
    cursor.Advance();
  };
  auto fetch_range = [&](int32_t t) {
    if (t >= LY) return;
    Ahead& a = ring[static_cast<size_t>(t & (kRing - 1))];
    for (int32_t s = 0; s < nseeds; ++s) {
      a.begin[s] = a.end[s] = 0;
      if (a.key[s] < 0) continue;
      a.begin[s] = kb[s][a.key[s]];
      a.end[s] = kb[s][a.key[s] + 1];
      // A key lists dozens of positions in a file of many records: its first lines (the
      // rest follows as a stream).
      const uint32_t* list = entries[s] + a.begin[s];
      const uint32_t n = std::min<uint32_t>(a.end[s] - a.begin[s], kListFetched);
      for (uint32_t i = 0; i < n; i += kPerLine) __builtin_prefetch(list + i);
    }
  };
  for (int32_t t = 0; t < kAhead; ++t) fetch_key(t);
  for (int32_t t = 0; t < kRange; ++t) fetch_range(t);
  for (int32_t p = 0; p < LY; ++p) {
    fetch_key(p + kAhead);
    fetch_range(p + kRange);
    const Ahead& a = ring[static_cast<size_t>(p & (kRing - 1))];
    for (int32_t s = 0; s < nseeds; ++s) {
      const uint32_t* e = entries[s];
      const uint32_t ps = PairHit::Make(p, s, 0).ps;
      for (uint32_t i = a.begin[s]; i < a.end[s]; ++i) {
        const uint32_t last = e[i];
        const int32_t c = lookup.ChunkOf(last);
        if (count[c]++ == 0) out.chunks.push_back(c);
        out.raw.push_back({last, ps});
      }
    }
  }
  // Counting sort by chunk; each chunk keeps the order of the pass. The chunks with hits in
  // ascending order: read off the counts when they are many.
  if (out.chunks.size() * 8 >= static_cast<size_t>(index.nchunks)) {
    out.chunks.clear();
    for (int32_t c = 0; c < index.nchunks; ++c)
      if (count[c]) out.chunks.push_back(c);
  } else {
    std::sort(out.chunks.begin(), out.chunks.end());
  }
  out.begin.assign(out.chunks.size() + 1, 0);
  for (size_t k = 0; k < out.chunks.size(); ++k) {
    const size_t n = out.count[static_cast<size_t>(out.chunks[k])];
    out.begin[k + 1] = out.begin[k] + n;
    out.count[static_cast<size_t>(out.chunks[k])] = static_cast<uint32_t>(out.begin[k]);
  }
  out.hits.resize(out.raw.size());
  PairHit* const hits = out.hits.data();
  for (const ChunkHits::Raw& r : out.raw) {
    const int32_t c = lookup.ChunkOf(r.last);
    hits[count[c]++] = PairHit{r.ps, static_cast<int32_t>(r.last - lookup.start[c]) + 1};
  }
  for (int32_t c : out.chunks) out.count[static_cast<size_t>(c)] = 0;
}

}  // namespace vrim
