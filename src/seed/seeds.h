// Spaced seed patterns ('#' match, '@' match up to a transition, '-' joker) and window keys.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "sequence/codes.h"

namespace vrim {

inline constexpr int kMaxSeeds = 32;

inline std::vector<std::string> gp_motif = {"###-#@-##@##", "###--#-#--#-###"};
inline int32_t gp_nb_motifs = 2;
inline int32_t gp_motif_weight[kMaxSeeds] = {18, 18};  // key width in bits
inline int32_t gp_motif_span[kMaxSeeds] = {12, 15};    // letters covered
inline int32_t gp_motif_span_min = 12;

// -t: trimming of over-represented keys.
inline double gp_trim = 0.001;

// Normalises every seed in place, recomputes weights and spans, sorts the set by span,
// and rebuilds the key layouts below.
void CheckSeedPatterns();

// Key layout of one seed, one entry per position: the number of bits the position adds to
// the key (2 for '#', 1 for '@', 0 for '-') and the mask kept of the letter's nucleotide
// (3, 1, 0). Derived from gp_motif; built on first use for the start-up seeds and rebuilt
// by CheckSeedPatterns (code that edits gp_motif directly must call CheckSeedPatterns).
struct SeedLayout {
  std::vector<uint8_t> shift;
  std::vector<uint8_t> mask;
};
inline SeedLayout gv_seed_layout[kMaxSeeds];
inline bool gv_seed_layout_ready = false;
void BuildSeedLayouts();

// Key of seed s over the window starting at w (span letters), ignoring code_nokey. For
// scans that track the last code_nokey letter themselves: a window whose letters are all
// keyable gets the same value as WindowKey. -1 only when the key comes out negative
// (weights above 30 bits, the key being computed in 32-bit arithmetic).
inline int64_t WindowKeyUnmasked(int s, const uint8_t* w) {
  if (!gv_seed_layout_ready) BuildSeedLayouts();
  const SeedLayout& l = gv_seed_layout[s];
  const size_t span = l.shift.size();
  const uint8_t* shift = l.shift.data();
  const uint8_t* mask = l.mask.data();
  uint32_t key = 0;
  for (size_t j = 0; j < span; ++j) key = (key << shift[j]) | (code_nucleotide[w[j]] & mask[j]);
  const int32_t k = static_cast<int32_t>(key);
  return k < 0 ? -1 : k;
}

// Key of seed s over the window starting at w (span letters), or -1 when the window
// yields no key (a code_nokey letter anywhere in it, jokers included, or a negative key).
// The first seed position ends in the most significant bits.
inline int64_t WindowKey(int s, const uint8_t* w) {
  if (!gv_seed_layout_ready) BuildSeedLayouts();
  const size_t span = gv_seed_layout[s].shift.size();
  uint8_t nokey = 0;
  for (size_t j = 0; j < span; ++j) nokey |= code_nokey[w[j]];
  return nokey ? -1 : WindowKeyUnmasked(s, w);
}

}  // namespace vrim
