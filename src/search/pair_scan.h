// The scan of one pair (a first-file chunk, a chunk of the second file) from hits found
// through a shared index, with the state of the multi-chunk scan: the same diagonal tables,
// chains, periodic and final flushes and progress reports as scanning that chunk of the
// second file against the first-file chunk's own index.
#pragma once
#include <cstdint>
#include <memory>

#include "search/scan.h"

namespace vrim {

// One seed hit: scan position p of the second-file chunk, seed s, window end g in the
// first-file chunk.
struct PairHit {
  int32_t p;
  int32_t g;
  int32_t s;
};

class PairScanner {
 public:
  // Tables for first-file chunks of up to longest_first letters against second-file chunks
  // of up to longest_second letters. The processor time of the pairs' scans and flushes is
  // charged to timer (the pass's counters; the work counters go to each pair's own).
  PairScanner(const RunContext& run, int64_t longest_first, int64_t longest_second,
              StrandCounters& timer);
  ~PairScanner();
  PairScanner(const PairScanner&) = delete;
  PairScanner& operator=(const PairScanner&) = delete;

  // Scans Y[0, LY) against X[0, LX) with the hits of the pair, in scan order (position,
  // then seed, then g ascending); f.scan holds the chunk indexes of the pair.
  void ScanPair(const ScanStrand& f, const ScanHooks& hooks, const uint8_t* X, int32_t LX,
                const uint8_t* Y, int32_t LY, int64_t progress_base, int64_t progress_total,
                const PairHit* hits, size_t nhits);

 private:
  struct Tables;
  std::unique_ptr<Tables> t_;
};

}  // namespace vrim
