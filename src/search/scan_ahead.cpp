#include "search/scan_ahead.h"

#include <algorithm>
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
  const int32_t n = src.nseeds;
  const int32_t begin = b.begin;
  const int32_t end = b.end;
  b.first.resize(static_cast<size_t>(end - begin) * static_cast<size_t>(n) + 1);
  b.diag.clear();
  KeyWindows windows(src.Y, src.LY, begin, end, src.nokey, src.layouts, n, src.ops, src.kf, src.lc);
  windows.prime();
  size_t slot = 0;
  for (int32_t p = begin; p < end; ++p) {
    windows.advance(p);
    const KeyWindows::Window& w = windows.at(p);
    for (int32_t s = 0; s < n; ++s) {
      b.first[slot++] = static_cast<int32_t>(b.diag.size());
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
        b.diag.push_back(j - g + src.off);
      }
    }
  }
  b.first[slot] = static_cast<int32_t>(b.diag.size());
  b.hits = static_cast<int64_t>(b.diag.size());
  b.hits_first = end > begin ? b.first[static_cast<size_t>(n)] : 0;
}

// Scratch of the isolation test, kept per thread: the window's hits, their marks, and the
// last position (mod 2^16) seen per bucket of diagonals, the buckets taken mod kBuckets.
// Only the hits within reach of the one tested can match it, some thousands: buckets that
// several diagonals share, and stale entries of earlier windows, can only make a hit look
// less isolated, never more (the test below).
constexpr uint32_t kBuckets = uint32_t{1} << 17;
// Hits ahead whose buckets are fetched.
constexpr size_t kBucketAhead = 16;

struct IsolationScratch {
  std::vector<WindowHit> hits;
  std::vector<uint8_t> near;
};

std::vector<uint16_t>& ThreadBuckets() {
  thread_local std::vector<uint16_t> last(kBuckets, 0);
  return last;
}

IsolationScratch& ThreadIsolationScratch() {
  thread_local IsolationScratch scratch;
  return scratch;
}

}  // namespace

// Marks near[i] for every window hit that has another hit within reach positions on a
// diagonal within delta of its own. Buckets of 2^shift >= delta diagonals: such
// a neighbour lies in the hit's bucket or one beside it. A forward pass finds the neighbours
// before a hit (the bucket holds the last position seen there), a backward pass those after
// it (the bucket then holds the first position seen after). Positions are compared mod
// 2^16 (reach < 2^15, and the window's positions within 2^15 - reach of its first): a real
// neighbour is always seen; a shared bucket or a stale entry may add a mark, which only
// keeps a hit that could have been left out.
void MarkNear(const std::vector<WindowHit>& hits, int32_t reach_, int shift,
              std::vector<uint8_t>& near) {
  constexpr uint32_t kMask = kBuckets - 1;
  const size_t n = hits.size();
  near.assign(n, 0);
  uint16_t* const last = ThreadBuckets().data();
  const uint32_t reach = static_cast<uint32_t>(reach_);
  auto fetch = [&](size_t i) {
    __builtin_prefetch(last + ((static_cast<uint32_t>(hits[i].diag) >> shift) & kMask));
  };
  if (n == 0) return;
  // The buckets are left far from the window's positions after each pass: the backward
  // pass must not see the forward one's entries (a hit's own among them), nor the next
  // window of this thread (often the other strand's at the same positions) these.
  const uint16_t far = static_cast<uint16_t>(hits[0].p + 32768);
  auto clear = [&] {
    for (size_t i = 0; i < n; ++i)
      last[(static_cast<uint32_t>(hits[i].diag) >> shift) & kMask] = far;
  };
  for (size_t i = 0; i < n; ++i) {
    if (i + kBucketAhead < n) fetch(i + kBucketAhead);
    const WindowHit& h = hits[i];
    const uint16_t p = static_cast<uint16_t>(h.p);
    const uint32_t b = static_cast<uint32_t>(h.diag) >> shift;
    uint16_t& at = last[b & kMask];
    const bool seen = static_cast<uint16_t>(p - last[(b - 1) & kMask]) <= reach ||
                      static_cast<uint16_t>(p - at) <= reach ||
                      static_cast<uint16_t>(p - last[(b + 1) & kMask]) <= reach;
    near[i] = seen;
    at = p;
  }
  clear();
  for (size_t i = n; i-- > 0;) {
    if (i >= kBucketAhead) fetch(i - kBucketAhead);
    const WindowHit& h = hits[i];
    const uint16_t p = static_cast<uint16_t>(h.p);
    const uint32_t b = static_cast<uint32_t>(h.diag) >> shift;
    uint16_t& at = last[b & kMask];
    const bool seen = static_cast<uint16_t>(last[(b - 1) & kMask] - p) <= reach ||
                      static_cast<uint16_t>(at - p) <= reach ||
                      static_cast<uint16_t>(last[(b + 1) & kMask] - p) <= reach;
    near[i] |= seen;
    at = p;
  }
  clear();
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
    x.hits.push_back(WindowHit{p, s, diag});
  });
  MarkNear(x.hits, src.reach, src.bucket_shift, x.near);
  b.first.resize(static_cast<size_t>(b.end - b.begin) * static_cast<size_t>(n) + 1);
  b.diag.clear();
  b.hits = 0;
  b.hits_first = 0;
  size_t slot = 0;
  for (size_t i = 0; i < x.hits.size(); ++i) {
    const WindowHit& h = x.hits[i];
    if (h.p < b.begin) continue;
    if (h.p >= b.end) break;
    ++b.hits;
    if (h.p == b.begin) ++b.hits_first;
    const size_t want = static_cast<size_t>(h.p - b.begin) * static_cast<size_t>(n) + h.s;
    while (slot <= want) b.first[slot++] = static_cast<int32_t>(b.diag.size());
    // A diagonal outside the probe's clamp would be probed elsewhere: kept.
    const int32_t j = h.p + src.ops[h.s].span;
    const int32_t lo = src.bound == PartnerBound::kSelf ? 0 : j;
    const bool inside = h.diag >= lo && h.diag <= h.p + src.off;
    if (x.near[i] || !inside) b.diag.push_back(h.diag);
  }
  while (slot < b.first.size()) b.first[slot++] = static_cast<int32_t>(b.diag.size());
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
