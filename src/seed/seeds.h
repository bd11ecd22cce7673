// Spaced seed patterns ('#' match, '@' match up to a transition, '-' joker) and window keys.
#pragma once
#include <cstdint>

#include "base/options.h"
#include "sequence/codes.h"
#include "sequence/run_context.h"

namespace vrim {

// Normalises every seed of opt in place, recomputes weights and spans, and sorts the set by
// span (the command-line reader calls it after -p).
void CheckSeedPatterns(Options& opt);

// The key layout of every seed of opt (see SeedLayout).
void BuildSeedLayouts(const Options& opt, SeedLayout layouts[kMaxSeeds]);

// Key of the seed laid out by l over the window starting at w (span letters), ignoring
// nokey letters. For scans that track the last nokey letter themselves: a window whose
// letters are all keyable gets the same value as WindowKey. -1 only when the key comes out
// negative (weights above 30 bits, the key being computed in 32-bit arithmetic).
inline int64_t WindowKeyUnmasked(const SeedLayout& l, const uint8_t* w) {
  const size_t span = l.shift.size();
  const uint8_t* shift = l.shift.data();
  const uint8_t* mask = l.mask.data();
  uint32_t key = 0;
  for (size_t j = 0; j < span; ++j) key = (key << shift[j]) | (code_nucleotide[w[j]] & mask[j]);
  const int32_t k = static_cast<int32_t>(key);
  return k < 0 ? -1 : k;
}

// Key of the seed laid out by l over the window starting at w (span letters), or -1 when
// the window yields no key (a nokey letter anywhere in it, jokers included, or a negative
// key). The first seed position ends in the most significant bits.
inline int64_t WindowKey(const SeedLayout& l, const uint8_t* code_nokey, const uint8_t* w) {
  const size_t span = l.shift.size();
  uint8_t nokey = 0;
  for (size_t j = 0; j < span; ++j) nokey |= code_nokey[w[j]];
  return nokey ? -1 : WindowKeyUnmasked(l, w);
}

}  // namespace vrim
