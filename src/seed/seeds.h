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

// Normalises every seed in place, recomputes weights and spans, sorts the set by span.
void CheckSeedPatterns();

// Key of seed s over the window starting at w (span letters), or -1 when the window
// yields no key (a code_nokey letter anywhere in it, or a negative key).
int64_t WindowKey(int s, const uint8_t* w);

}  // namespace vrim
