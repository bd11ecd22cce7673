// The scan of one pair (a first-file chunk, a chunk of the second file) from hits found
// through a shared index, with the state of the multi-chunk scan: the same diagonal tables,
// chains, periodic and final flushes and progress reports as scanning that chunk of the
// second file against the first-file chunk's own index.
#pragma once
#include <cstdint>
#include <memory>

#include "base/options.h"
#include "search/scan.h"

namespace vrim {

// One seed hit: scan position p of the second-file chunk and seed s in one word (p below
// kPairScanLongest), window end g in the first-file chunk. Eight bytes: a second-file chunk
// of a few kilobases has over a hundred thousand hits against a file of many records.
struct PairHit {
  static constexpr int kSeedBits = 5;
  static_assert(kMaxSeeds <= (1 << kSeedBits));
  uint32_t ps;
  int32_t g;

  static PairHit Make(int32_t p, int32_t s, int32_t g) {
    return {(static_cast<uint32_t>(p) << kSeedBits) | static_cast<uint32_t>(s), g};
  }
  int32_t p() const { return static_cast<int32_t>(ps >> kSeedBits); }
  int32_t s() const { return static_cast<int32_t>(ps & ((1u << kSeedBits) - 1)); }
};

// The longest second-file chunk whose hits the pair scans take.
inline constexpr int64_t kPairScanLongest = int64_t{1} << (32 - PairHit::kSeedBits);

class PairScanner {
 public:
  // Tables for first-file chunks of up to longest_first letters against second-file chunks
  // of up to longest_second letters. The processor time of the pairs' scans and flushes is
  // charged to timer (the pass's counters; the work counters go to each pair's own).
  // narrow_cells: the 16-bit diagonal cells where they apply (false: the 32-bit ones, which
  // need no sweep).
  PairScanner(const RunContext& run, int64_t longest_first, int64_t longest_second,
              StrandCounters& timer, bool narrow_cells = true);
  ~PairScanner();
  PairScanner(const PairScanner&) = delete;
  PairScanner& operator=(const PairScanner&) = delete;

  // Scans Y[0, LY) against X[0, LX) with the hits of the pair, in scan order (position,
  // then seed, then g ascending); f.scan holds the chunk indexes of the pair.
  void ScanPair(const ScanStrand& f, const ScanHooks& hooks, const uint8_t* X, int32_t LX,
                const uint8_t* Y, int32_t LY, int64_t progress_base, int64_t progress_total,
                const PairHit* hits, size_t nhits);
  // The same in pieces: BeginPair, then FeedPair with the hits of the positions below
  // through (ascending bounds), then EndPair.
  void BeginPair(const ScanStrand& f, const ScanHooks& hooks, const uint8_t* X, int32_t LX,
                 const uint8_t* Y, int32_t LY, int64_t progress_base, int64_t progress_total);
  void FeedPair(const PairHit* hits, size_t nhits, int64_t through);
  void EndPair();

 private:
  struct Tables;
  std::unique_ptr<Tables> t_;
};

}  // namespace vrim
