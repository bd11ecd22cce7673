/*
 * Rewrites the run's seed patterns to the letters '#', '@' and '-', then turns them into the
 * per-position shifts and masks that window keys are built from. CheckSeedPatterns has to run
 * first, since BuildSeedLayouts knows no aliases: a '1' left in a pattern would be laid out as a
 * joker. Its sort also fixes which seed each layout slot describes.
 */
#include "seed/seeds.h"

#include <cstdint>
#include <utility>

#include "base/messages.h"

namespace vrim {

void BuildSeedLayouts(const Options& opt, SeedLayout layouts[kMaxSeeds]) {
  for (int s = 0; s < opt.gp_nb_motifs && s < kMaxSeeds; ++s) {
    const std::string& m = opt.gp_motif[static_cast<size_t>(s)];
    SeedLayout& l = layouts[s];
    // Zero shift and mask let a joker leave the key unchanged: with "#-@", window GAT gives 2, 2,
    // then (2 << 1) | 1 = 5.
    l.shift.assign(m.size(), 0);
    l.mask.assign(m.size(), 0);
    for (size_t j = 0; j < m.size(); ++j) {
      if (m[j] == '#') {
        l.shift[j] = 2;
        l.mask[j] = 3;
      } else if (m[j] == '@') {
        l.shift[j] = 1;
        l.mask[j] = 1;
      }
    }
  }
}

void CheckSeedPatterns(Options& opt) {
  // Keeps this value when there are no seeds.
  opt.gp_motif_span_min = INT32_MAX;
  for (int s = 0; s < opt.gp_nb_motifs; ++s) {
    std::string& m = opt.gp_motif[static_cast<size_t>(s)];
    int32_t weight = 0;
    int32_t span = 0;
    const size_t last = m.empty() ? 0 : m.size() - 1;
    for (size_t j = 0; j < m.size(); ++j) {
      switch (m[j]) {
        case '#':
        case '1':
          m[j] = '#';
          weight += 2;
          break;
        case '@':
        case 'T':
        case 'X':
        case 'x':
          m[j] = '@';
          weight += 1;
          break;
        case '-':
        case '_':
        case '*':
        case '0':
          m[j] = '-';
          break;
        default:
          ProtocolMessage(
              "* Warning : \"some Invalid chars in the seed : Silently replaced by \\'-\\'\"");
          m[j] = '-';
          break;
      }
      // Tests the rewritten letter, so '1' passes at either end while '@' draws the warning.
      if (m[j] != '#' && (j == 0 || j == last))
        ProtocolMessage(
            "* Warning : \"chars Other than Full Matches ('#'/'1') at first/or/last position of "
            "the Seeds are Strongly Discouraged!!\"");
      ++span;
    }
    opt.gp_motif_weight[s] = weight;
    opt.gp_motif_span[s] = span;
    if (span < opt.gp_motif_span_min) opt.gp_motif_span_min = span;
  }
  // Exchange order by span; entries move together.
  for (int j = 1; j < opt.gp_nb_motifs; ++j) {
    // Slots before j are already sorted: at j = 2, spans 5, 7, 3 become 3, 7, 5, then 3, 5, 7.
    for (int k = 0; k < j; ++k) {
      if (opt.gp_motif_span[k] > opt.gp_motif_span[j]) {
        std::swap(opt.gp_motif[static_cast<size_t>(k)], opt.gp_motif[static_cast<size_t>(j)]);
        std::swap(opt.gp_motif_weight[k], opt.gp_motif_weight[j]);
        std::swap(opt.gp_motif_span[k], opt.gp_motif_span[j]);
      }
    }
  }
}

}  // namespace vrim
