// Pieces shared by the three scans and the flush: incremental window keys, the sizing of
// the diagonal tables, and the tables of the scan in progress.
#pragma once
#include <algorithm>
#include <cstdint>

#include "search/tuple.h"
#include "seed/seeds.h"
#include "sequence/codes.h"
#include "sequence/run_context.h"

namespace vrim::scan_internal {

// How the key of one seed is gathered from a 64-bit word holding the 2-bit codes of the 32
// letters from the window start on (first letter in the top bits): one op per run of '#'
// positions and one per '@' position, in pattern order.
struct SeedKeyOps {
  int32_t span = 0;
  int32_t nops = 0;
  bool fast = false;  // false: span above 32 letters or key wider than 30 bits
  uint8_t shift[32] = {};
  uint8_t width[32] = {};
};

void BuildKeyOps(const Options& opt, int s, SeedKeyOps& ops);

inline uint32_t GatherKey(const SeedKeyOps& ops, uint64_t word) {
  uint32_t key = 0;
  for (int32_t k = 0; k < ops.nops; ++k) {
    const uint32_t w = ops.width[k];
    key = (key << w) | static_cast<uint32_t>((word >> ops.shift[k]) & ((uint64_t{1} << w) - 1));
  }
  return key;
}

// Walks the windows of a letter array position by position, keeping the rolling word and
// the next position holding a letter that yields no key.
class KeyCursor {
 public:
  // nokey is the run's code_nokey table; layouts its seed layouts.
  KeyCursor(const uint8_t* y, int32_t len, const uint8_t* nokey, const SeedLayout* layouts)
      : y_(y), len_(len), nokey_(nokey), layouts_(layouts) {
    for (int32_t k = 0; k < 32; ++k) word_ = (word_ << 2) | (k < len ? Nuc(y[k]) : 0u);
    bad_ = 0;
    while (bad_ < len_ && !nokey_[y_[bad_]]) ++bad_;
  }
  int32_t pos() const { return pos_; }
  // Key of seed s at the current position, or -1 (window past the end, a letter that yields
  // no key, or a negative key).
  int64_t Key(int s, const SeedKeyOps& ops) const {
    if (pos_ > len_ - ops.span) return -1;
    if (!ops.fast) return WindowKey(layouts_[s], nokey_, y_ + pos_);
    if (bad_ < pos_ + ops.span) return -1;
    return GatherKey(ops, word_);
  }
  void Advance() {
    const int32_t in = pos_ + 32;
    word_ = (word_ << 2) | (in < len_ ? Nuc(y_[in]) : 0u);
    ++pos_;
    if (bad_ < pos_) {
      bad_ = pos_;
      while (bad_ < len_ && !nokey_[y_[bad_]]) ++bad_;
    }
  }

 private:
  static uint64_t Nuc(uint8_t c) { return code_nucleotide[c & 31]; }
  const uint8_t* y_;
  int32_t len_;
  const uint8_t* nokey_;
  const SeedLayout* layouts_;
  int32_t pos_ = 0;
  int32_t bad_ = 0;
  uint64_t word_ = 0;
};

// Keys and key ranges of the windows ahead of a scan position, for positions [begin, end)
// of a letter array: per window (mod kRing) and seed, the key (-1: none) and its range in
// the seed's position list (begin -1: no position). A window's key is computed and its key
// table entry fetched kKeyAhead windows ahead; its range is read and the first lines of its
// list fetched kRangeAhead windows ahead: the key tables and the lists are far larger than
// the caches, and each stage reads what the one before fetched.
struct KeyWindows {
  static constexpr int32_t kRing = 32;  // power of 2, above kKeyAhead
  static constexpr int32_t kKeyAhead = 24;
  static constexpr int32_t kRangeAhead = 12;
  struct Window {
    int32_t key[kMaxSeeds];
    int32_t begin[kMaxSeeds];
    int32_t end[kMaxSeeds];
  };

  // kf[s]: seed s's key table (key -> first list entry); lc[s]: its position list. The
  // cursor sees the letters the windows of [begin, end) reach, no more: it looks for the
  // next letter that yields no key as far as it sees.
  KeyWindows(const uint8_t* Y, int32_t LY, int32_t begin_, int32_t end_, const uint8_t* nokey,
             const SeedLayout* layouts, int32_t nseeds_, const SeedKeyOps* ops_,
             const int32_t* const* kf_, const int32_t* const* lc_)
      : lead(Y + begin_, std::min(LY - begin_, end_ - begin_ + Reach(ops_, nseeds_)), nokey,
             layouts),
        begin(begin_),
        end(end_),
        nseeds(nseeds_),
        ops(ops_),
        kf(kf_),
        lc(lc_) {}

  const Window& at(int32_t p) const { return ring[p & (kRing - 1)]; }

  __attribute__((always_inline)) void fetch_key(int32_t t) {
    if (t >= end) return;
    Window& w = ring[t & (kRing - 1)];
    for (int32_t s = 0; s < nseeds; ++s) {
      const int64_t key = lead.Key(s, ops[s]);
      w.key[s] = static_cast<int32_t>(key);
      if (key >= 0) __builtin_prefetch(kf[s] + key);
    }
    lead.Advance();
  }
  __attribute__((always_inline)) void fetch_range(int32_t t) {
    if (t >= end) return;
    Window& w = ring[t & (kRing - 1)];
    for (int32_t s = 0; s < nseeds; ++s) {
      const int32_t key = w.key[s];
      int32_t b = -1, e = -1;
      if (key >= 0) {
        b = kf[s][key];
        if (b >= 0) {
          e = kf[s][key + 1];
          // A list holds 15 partners on average, more in repeats: its first three lines,
          // so that the partners read a few places on are there too.
          __builtin_prefetch(lc[s] + b);
          __builtin_prefetch(lc[s] + b + 16);
          __builtin_prefetch(lc[s] + b + 32);
        }
      }
      w.begin[s] = b;
      w.end[s] = e;
    }
  }
  // The first windows, before the scan position reaches them.
  void prime() {
    for (int32_t t = begin; t < begin + kKeyAhead; ++t) fetch_key(t);
    for (int32_t t = begin; t < begin + kRangeAhead; ++t) fetch_range(t);
  }
  // The stages of the windows ahead of scan position p.
  __attribute__((always_inline)) void advance(int32_t p) {
    fetch_key(p + kKeyAhead);
    fetch_range(p + kRangeAhead);
  }

  Window ring[kRing];
  KeyCursor lead;
  int32_t begin;
  int32_t end;
  int32_t nseeds;
  const SeedKeyOps* ops;
  const int32_t* const* kf;
  const int32_t* const* lc;

 private:
  static int32_t Reach(const SeedKeyOps* ops, int32_t nseeds) {
    int32_t reach = 32;
    for (int32_t s = 0; s < nseeds; ++s) reach = std::max(reach, ops[s].span);
    return reach;
  }
};

// The smallest 2^k - 1 strictly above rho + indexed_len + delta + 32772. Ends the process
// with an error when the tables, or the diagonals of the scan (up to max_diag), would not
// fit signed 32-bit cells and positions.
int32_t ComputeDiagMask(const RunContext& run, int64_t indexed_len, int64_t max_diag);

}  // namespace vrim::scan_internal
