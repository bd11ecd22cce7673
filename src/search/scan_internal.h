// Pieces shared by the three scans and the flush: incremental window keys, the sizing of
// the diagonal tables, and the tables of the scan in progress.
#pragma once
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

// The smallest 2^k - 1 strictly above rho + indexed_len + delta + 32772. Ends the process
// with an error when the tables, or the diagonals of the scan (up to max_diag), would not
// fit signed 32-bit cells and positions.
int32_t ComputeDiagMask(const RunContext& run, int64_t indexed_len, int64_t max_diag);

}  // namespace vrim::scan_internal
