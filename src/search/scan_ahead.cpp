#include "search/scan_ahead.h"

#include <algorithm>
#include <cassert>
#include <utility>
#include <vector>

#include "base/clock.h"

namespace vrim::scan_internal {

namespace {

// Hits a block keeps room for between uses (about four times the usual).
constexpr size_t kKeptHits = 256 * 1024;

}  // namespace

namespace {

// Calls take(p, s, diag) for every hit of positions [begin, end) in scan order.
template <typename Take>
void ForEachHit(const AheadSource& src, int32_t begin, int32_t end, Take take) {
  const int32_t n = src.nseeds;
  KeyWindows windows(src.Y, src.LY, begin, end, src.nokey, src.layouts, n, src.ops, src.kf, src.lc);
  windows.prime();
  for (int32_t p = begin; p < end; ++p) {
    windows.advance(p);
    const KeyWindows::Window& w = windows.at(p);
    for (int32_t s = 0; s < n; ++s) {
      int32_t i = w.begin[s];
      if (i < 0) continue;
      const int32_t stop = w.end[s];
      const int32_t j = p + src.ops[s].span;
      const int32_t* const list = src.lc[s];
      const int32_t g_bound = src.bound == PartnerBound::kSelf ? j - src.tandem : src.LX - j;
      for (; i != stop; ++i) {
        const int32_t g = list[i];
        if (g < 0) break;
        if (src.bound != PartnerBound::kNone && g >= g_bound) break;
        take(p, s, j - g + src.off);
      }
    }
  }
}

void GatherAll(const AheadSource& src, HitBlock& b) {
  const size_t n = static_cast<size_t>(src.nseeds);
  const int32_t begin = b.begin;
  const int32_t end = b.end;
  b.first.resize(static_cast<size_t>(end - begin) * n + 1);
  b.diag.clear();
  // first[slot of (p, s)]: where the hits of (p, s) begin, for the slots up to each hit's.
  size_t slot = 0;
  ForEachHit(src, begin, end, [&](int32_t p, int32_t s, int32_t diag) {
    const size_t at = static_cast<size_t>(p - begin) * n + static_cast<size_t>(s);
    while (slot <= at) b.first[slot++] = static_cast<int32_t>(b.diag.size());
    b.diag.push_back(diag);
  });
  const size_t slots = static_cast<size_t>(end - begin) * n;
  while (slot < slots) b.first[slot++] = static_cast<int32_t>(b.diag.size());
  b.first[slot] = static_cast<int32_t>(b.diag.size());
  b.hits = static_cast<int64_t>(b.diag.size());
  b.hits_first = end > begin ? b.first[static_cast<size_t>(n)] : 0;
}

// Scratch of the isolation test, kept per thread: the window's hits and their marks, and a
// table of kSlots slots, one per bucket of diagonals taken mod kSlots, each holding the low
// 16 bits of the position and of the index (in the window) of the last hit written there.
// While the hits in reach of the one looking lie fewer than 2^16 back, a slot names at most
// one of them: the latest hit before it with those index bits. An entry of an earlier window
// (or of a hit 2^16 positions back) whose position bits look in reach names some other hit
// before the one looking: a mark too many, never one missed.
constexpr uint32_t kSlots = uint32_t{1} << 17;
// Hits ahead whose slots are fetched.
constexpr size_t kSlotAhead = 16;

struct IsolationScratch {
  std::vector<WindowHit> hits;
  std::vector<uint8_t> near;
};

struct Slot {
  uint16_t p;
  uint16_t index;
};

std::vector<Slot>& ThreadSlots() {
  thread_local std::vector<Slot> slots(kSlots, Slot{0, 0});
  return slots;
}

IsolationScratch& ThreadIsolationScratch() {
  thread_local IsolationScratch scratch;
  return scratch;
}

}  // namespace

// One pass in scan order. Buckets of 2^shift >= delta diagonals: a neighbour within delta
// lies in the hit's bucket or one beside it. A hit h2 looks at the slots of those three
// buckets, then writes its own; whenever a slot names a hit in reach (at most reach
// positions back), both are marked. Why no neighbour is missed: let h1 come before h2 and
// be its neighbour. h1 wrote its slot; the last hit w to write it before h2 came at or
// after h1, so it is in reach of h2, and h2 finds it: h2 is marked, and h1 too when w is h1.
// Otherwise the first hit to write that slot after h1 found h1 there, in reach (it comes
// before h2), and marked it. A slot shared by several buckets, and the slots' entries of
// earlier windows (not recognised: the slot alone is read), may only add marks, which keep
// hits that could have been left out.
void MarkNear(const std::vector<WindowHit>& hits, int32_t reach, int shift,
              std::vector<uint8_t>& near, size_t look_from) {
  constexpr uint32_t kMask = kSlots - 1;
  const size_t n = hits.size();
  near.assign(n, 0);
  Slot* const slots = ThreadSlots().data();
  const WindowHit* const hit = hits.data();
  uint8_t* const mark = near.data();
  auto bucket = [&](size_t i) { return static_cast<uint32_t>(hit[i].diag) >> shift; };
  // The hit named by slot s before hit i, in reach of position p: its index, or -1. Only
  // the slot is read, not the hit it names (that read missed the cache and was a third of
  // the test's time): an entry of a hit in reach names it exactly (fewer than 2^16 hits lie
  // between); any other entry that passes the position test (of an earlier window, or 2^16
  // positions back) names some hit before i, whose mark only keeps hits.
  auto named = [&](uint32_t s, size_t i, uint16_t p16) -> int64_t {
    const Slot at = slots[s];
    if (static_cast<uint16_t>(p16 - at.p) > static_cast<uint32_t>(reach)) return -1;
    const size_t back = static_cast<uint16_t>(static_cast<uint16_t>(i) - at.index);
    if (back == 0 || back > i) return -1;
    return static_cast<int64_t>(i - back);
  };
  // The first hit in reach of hit i: while fewer than 2^16 hits lie between, the low bits
  // of an index name one hit in reach; past that (a repeat), every hit is marked.
  size_t first_in_reach = 0;
  for (size_t i = 0; i < n; ++i) {
    if (i + kSlotAhead < n) __builtin_prefetch(slots + ((bucket(i + kSlotAhead) - 1) & kMask));
    const uint32_t b = bucket(i);
    const int32_t p = hit[i].p;
    while (p - hit[first_in_reach].p > reach) ++first_in_reach;
    if (i - first_in_reach >= 65535) {
      near.assign(n, 1);
      return;
    }
    const uint16_t p16 = static_cast<uint16_t>(p);
    // A hit before look_from only writes: its marks, and those it would give, are of hits
    // before look_from too.
    if (i >= look_from) {
      for (uint32_t nb = b - 1; nb != b + 2; ++nb) {
        const int64_t k = named(nb & kMask, i, p16);
        if (k < 0) continue;
        mark[i] = 1;
        mark[static_cast<size_t>(k)] = 1;
      }
    }
    slots[b & kMask] = Slot{static_cast<uint16_t>(p), static_cast<uint16_t>(i)};
  }
}

namespace {

// The block's hits less the isolated ones: the hits of the block and of reach positions on
// either side are gathered, marked, and those of the block with a mark kept.
void GatherNear(const AheadSource& src, HitBlock& b) {
  const int32_t n = src.nseeds;
  IsolationScratch& x = ThreadIsolationScratch();
  x.hits.clear();
  const int32_t from = std::max(0, b.begin - src.reach);
  const int32_t to = static_cast<int32_t>(std::min<int64_t>(int64_t{b.end} + src.reach, src.LY));
  ForEachHit(src, from, to, [&](int32_t p, int32_t s, int32_t diag) {
    // The isolation argument needs every hit's diagonal inside its probe's clamp
    // (docs/threads.md): partners end at or after the span, -T is at least 0.
    assert(diag >= (src.bound == PartnerBound::kSelf ? 0 : p + src.ops[s].span) &&
           diag <= p + src.off);
    x.hits.push_back(WindowHit{p, s, diag});
  });
  // The hits before the block only have to be there for the block's own to find.
  size_t block_first = 0;
  while (block_first < x.hits.size() && x.hits[block_first].p < b.begin) ++block_first;
  MarkNear(x.hits, src.reach, src.bucket_shift, x.near, block_first);
  b.first.resize(static_cast<size_t>(b.end - b.begin) * static_cast<size_t>(n) + 1);
  // The window's hits in locals: the stores below could otherwise alias them.
  const WindowHit* const hits = x.hits.data();
  const uint8_t* const near = x.near.data();
  const size_t nhits = x.hits.size();
  // Room for every hit of the block: each hit is stored and the count of those kept moves
  // on only for a kept one (a branch on the marks, which fall in no pattern, mispredicted
  // about every other hit); the list is cut to the hits kept at the end.
  b.diag.resize(nhits - block_first);
  int32_t* const out = b.diag.data();
  int32_t* const first = b.first.data();
  int32_t span[kMaxSeeds];
  for (int32_t s = 0; s < n; ++s) span[s] = src.ops[s].span;
  const bool self = src.bound == PartnerBound::kSelf;
  const int32_t off = src.off;
  const int32_t begin = b.begin;
  const int32_t end = b.end;
  size_t i = block_first;
  size_t slot = 0;
  int32_t kept = 0;
  for (; i < nhits && hits[i].p < end; ++i) {
    const WindowHit& h = hits[i];
    const size_t want = static_cast<size_t>(h.p - begin) * static_cast<size_t>(n) + h.s;
    while (slot <= want) first[slot++] = kept;
    // A diagonal outside the probe's clamp would be probed elsewhere: kept.
    const int32_t lo = self ? 0 : h.p + span[h.s];
    const bool keep = near[i] | (h.diag < lo) | (h.diag > h.p + off);
    out[kept] = h.diag;
    kept += keep;
  }
  b.diag.resize(static_cast<size_t>(kept));
  b.hits = static_cast<int64_t>(i - block_first);
  b.hits_first = 0;
  for (size_t k = block_first; k < i && hits[k].p == begin; ++k) ++b.hits_first;
  const size_t slots = b.first.size();
  while (slot < slots) first[slot++] = kept;
}

}  // namespace

bool IsolationApplies(const AheadSource& src) {
  return src.reach > 0 && src.reach < (1 << 15) - 1 && src.delta >= 0 &&
         (int64_t{1} << src.bucket_shift) >= src.delta;
}

void GatherBlock(const AheadSource& src, HitBlock& b) {
  if (IsolationApplies(src))
    GatherNear(src, b);
  else
    GatherAll(src, b);
}

struct HitsAhead::Shared {
  AheadSource src;
  HitBlock blocks[kAheadBlocks];
};

namespace {

// Gathers block b unless someone else has begun it (the scan itself, or an earlier task for
// the same slot that found it waiting).
void GatherIfWaiting(const AheadSource& src, HitBlock& b, bool timed) {
  if (!b.claim.Claim()) return;
  const int64_t start = timed ? ThreadProcessorTicks() : 0;
  GatherBlock(src, b);
  b.ticks = timed ? ThreadProcessorTicks() - start : 0;
  b.claim.Finish();
}

}  // namespace

HitsAhead::HitsAhead(const AheadSource& src, Submit submit, void* helpers)
    : shared_(std::make_shared<Shared>()), submit_(submit), helpers_(helpers) {
  shared_->src = src;
  for (int32_t k = 0; k < kAheadBlocks && next_start_ < src.LY; ++k) Start(next_start_);
}

HitsAhead::~HitsAhead() {
  // A task still running on a block the scan did not take holds the shared blocks, not the
  // scan's tables, past this point; wait for it so that nothing reads the source later.
  for (HitBlock& b : shared_->blocks) {
    if (!b.claim.Cancel()) b.claim.Wait();
  }
}

void HitsAhead::Start(int32_t begin) {
  const int32_t slot = (begin / kAheadBlock) % kAheadBlocks;
  HitBlock& b = shared_->blocks[slot];
  // A block of repeats may hold many times the usual hits: its room is not kept.
  if (b.diag.capacity() > kKeptHits) std::vector<int32_t>().swap(b.diag);
  b.begin = begin;
  b.end = std::min(begin + kAheadBlock, shared_->src.LY);
  b.claim.Reopen();
  next_start_ = b.end;
  std::shared_ptr<Shared> shared = shared_;
  submit_([shared, slot] { GatherIfWaiting(shared->src, shared->blocks[slot], true); }, helpers_);
}

const HitBlock& HitsAhead::Take(int32_t begin) {
  // The block taken before is done with: its slot gathers the next block ahead.
  if (taken_ >= 0 && next_start_ < shared_->src.LY) Start(next_start_);
  const int32_t slot = (begin / kAheadBlock) % kAheadBlocks;
  HitBlock& b = shared_->blocks[slot];
  GatherIfWaiting(shared_->src, b, false);
  b.claim.Wait();
  taken_ = slot;
  return b;
}

}  // namespace vrim::scan_internal
