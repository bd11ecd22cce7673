// Seed hits gathered ahead of the scan on other threads. The scan's own thread is the one
// that chains hits, in scan order, and it is the longest-running thread of a threaded run:
// finding the hits (keys of the windows, their key ranges, the partner lists) needs nothing
// the chaining writes, so other threads do it a few blocks of positions ahead.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "base/task_claim.h"
#include "search/scan_internal.h"

namespace vrim::scan_internal {

// Positions per block, and blocks gathered ahead of the one the scan chains.
constexpr int32_t kAheadBlock = 2048;
constexpr int32_t kAheadBlocks = 8;

// Which partners a window meets, as the scan loop tests them: a negative entry ends a list;
// the self scan stops at partners closer than the tandem distance, the reverse self scan at
// partners past the mirror position.
enum class PartnerBound { kNone, kSelf, kReverse };

// What the gathering reads; it must stay unchanged while the scan runs.
struct AheadSource {
  const uint8_t* Y = nullptr;
  int32_t LY = 0;
  const uint8_t* nokey = nullptr;
  const SeedLayout* layouts = nullptr;
  int32_t nseeds = 0;
  SeedKeyOps ops[kMaxSeeds];
  const int32_t* kf[kMaxSeeds] = {};  // key -> first list entry (-1: none)
  const int32_t* lc[kMaxSeeds] = {};  // partner lists
  int32_t off = 0;
  PartnerBound bound = PartnerBound::kNone;
  int32_t tandem = 0;  // kSelf
  int32_t LX = 0;      // kReverse
  // Hits that meet no other (Isolation): left out of the block when reach > 0.
  int32_t reach = 0;         // positions: rho + the spans' difference + 2 (0: keep every hit)
  int32_t delta = 0;         // diagonals
  int32_t bucket_shift = 0;  // buckets of 2^bucket_shift >= delta diagonals
};

// With the two-hit criterion, a hit that has no other hit of the scan within `reach`
// positions (either way) on a diagonal within `delta` of its own is "isolated": a scan that
// handles it finds no neighbour and only records its end in its own cell, and no later hit
// can read that record or tell it from the older one it replaced (docs/threads.md gives the
// proof). Such hits are counted but not handed to the scan's thread.
bool IsolationApplies(const AheadSource& src);

// The hits of positions [begin, end): for position p and seed s, the diagonals
// diag[first[(p - begin) * nseeds + s] .. first[... + 1]) in list order; isolated hits left
// out (AheadSource::reach), but counted.
struct HitBlock {
  int32_t begin = 0;
  int32_t end = 0;
  std::vector<int32_t> first;
  std::vector<int32_t> diag;
  int64_t hits = 0;        // every hit of the block, isolated ones included
  int64_t hits_first = 0;  // those of position begin
  int64_t ticks = 0;       // processor time the gathering took on another thread
  TaskClaim claim;         // who gathers it
};

// A hit of the positions around a block, for the isolation test.
struct WindowHit {
  int32_t p;
  int32_t s;
  int32_t diag;
};

// near[i] := whether hits[i] (in scan order) may have another hit within reach positions on a
// diagonal within delta of its own, for buckets of 2^shift >= delta diagonals: set for every
// hit from look_from on that has one; a few without one may be set too (and the marks of
// hits before look_from are not complete).
void MarkNear(const std::vector<WindowHit>& hits, int32_t reach, int shift,
              std::vector<uint8_t>& near, size_t look_from = 0);

// Gathers the hits of positions [b.begin, b.end).
void GatherBlock(const AheadSource& src, HitBlock& b);

// The blocks of one scan: handed to other threads through submit, taken in order by the
// scan; a block no other thread has begun is gathered by the scan itself.
class HitsAhead {
 public:
  using Submit = void (*)(std::function<void()> task, void* helpers);
  HitsAhead(const AheadSource& src, Submit submit, void* helpers);
  ~HitsAhead();
  HitsAhead(const HitsAhead&) = delete;
  HitsAhead& operator=(const HitsAhead&) = delete;

  // The block starting at position begin (blocks are taken in order, from 0). Valid until
  // the next call.
  const HitBlock& Take(int32_t begin);

 private:
  struct Shared;
  void Start(int32_t begin);
  std::shared_ptr<Shared> shared_;
  Submit submit_;
  void* helpers_;
  int32_t next_start_ = 0;  // first position of the next block to hand over
  int32_t taken_ = -1;      // slot of the block last taken
};

}  // namespace vrim::scan_internal
