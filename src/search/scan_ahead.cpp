#include "search/scan_ahead.h"

#include <algorithm>
#include <utility>

#include "base/clock.h"

namespace vrim::scan_internal {

namespace {

// Hits a block keeps room for between uses (about four times the usual).
constexpr size_t kKeptHits = 64 * 1024;

}  // namespace

void GatherBlock(const AheadSource& src, HitBlock& b) {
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
