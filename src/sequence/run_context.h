// What the run's set-up derives once from the options and the two sequence records. The
// driver writes it before the chunk loop; every stage reads it through a const reference.
#pragma once
#include <cstdint>
#include <vector>

#include "base/options.h"
#include "sequence/seqdata.h"

namespace vrim {

// Key layout of one seed, one entry per position: the number of bits the position adds to
// the key (2 for '#', 1 for '@', 0 for '-') and the mask kept of the letter's nucleotide
// (3, 1, 0).
struct SeedLayout {
  std::vector<uint8_t> shift;
  std::vector<uint8_t> mask;
};

// The search space (m, n) of a run profile, so that a run on part of the records uses the
// whole run's m and n.
struct ProfileSearchSpace {
  bool in_use = false;
  int32_t m = 0;
  int32_t n = 0;
  bool m_per_chunk = false;  // m is each first-file chunk's own size
};

struct RunContext {
  const Options* opt = nullptr;
  // The run's first (indexed) and second (scanned) records; in a one-file run both point
  // to the same record.
  const SeqData* gv_seq1 = nullptr;
  const SeqData* gv_seq2 = nullptr;
  // 1 when a seed window holding the letter yields no key; -l sets the lower-case half.
  uint8_t code_nokey[32] = {};
  // Per seed of gp_motif.
  SeedLayout gv_seed_layout[kMaxSeeds];
  // The substitution scores in use (the command line's, corrected for composition unless a
  // full matrix was given).
  int32_t gv_score_matrix[32][32] = {};
  // Karlin-Altschul parameters (the -L values, or computed from the sequences).
  double gp_lambda = -1.0;
  double gp_K = -1.0;
  // A, C, G, T of the first file, then of the second; [first letter][second letter].
  double gv_base_freq[8] = {};
  double gv_pair_prob[4][4] = {};
  // Background probability of each (first, second) trinucleotide pair.
  double gv_trinuc_prob[64][64] = {};
  // The distances of the sensitivity model.
  int32_t gv_rho = 0;
  int32_t gv_delta = 0;
  int32_t gv_rho_delta_1 = 0;
  // 0, -1, +1, ..., -delta, +delta (2 delta + 2 entries).
  std::vector<int32_t> gv_delta_shift;
  // Set from a run profile (--profile).
  ProfileSearchSpace gv_profile_space;
};

}  // namespace vrim
