// A run of the tests' own: options with their defaults (the score matrix built from them), a
// run context derived from them, and strand records over it. Each test builds its own, so
// that no test depends on what another one set.
#pragma once
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "base/options.h"
#include "main/strand.h"
#include "search/scan.h"
#include "seed/seeds.h"
#include "sequence/codes.h"
#include "sequence/run_context.h"
#include "sequence/score_matrix.h"
#include "sequence/seqdata.h"
#include "stats/sensitivity.h"

namespace vrim_test {

// The letter codes of a text, as the reader stores them.
inline std::vector<uint8_t> Codes(const std::string& s) {
  std::vector<uint8_t> v;
  for (unsigned char ch : s) v.push_back(static_cast<uint8_t>(vrim::kByteToCode[ch]));
  return v;
}

struct TestRun {
  vrim::Options opt;
  vrim::RunContext run;

  TestRun() {
    vrim::ComputeScoreMatrix(opt);
    Derive();
  }
  TestRun(const TestRun&) = delete;
  TestRun& operator=(const TestRun&) = delete;

  // Rederives what the run context takes from the options: the seed layouts, the masked
  // letters, the score matrix (uncorrected), the -L values. The distances stay as set.
  void Derive() {
    run.opt = &opt;
    vrim::BuildSeedLayouts(opt, run.gv_seed_layout);
    vrim::ApplyLowercaseMasking(opt.gp_lowercase, run.code_nokey);
    std::copy(&opt.gv_score_matrix_given[0][0], &opt.gv_score_matrix_given[0][0] + 32 * 32,
              &run.gv_score_matrix[0][0]);
    run.gp_lambda = opt.gp_lambda_given;
    run.gp_K = opt.gp_K_given;
  }
  // The score matrix rebuilt from the costs, and the context rederived.
  void Rebuild() {
    vrim::ComputeScoreMatrix(opt);
    Derive();
  }
  void SetSeeds(const std::vector<std::string>& seeds) {
    opt.gp_motif = seeds;
    opt.gp_nb_motifs = static_cast<int32_t>(seeds.size());
    vrim::CheckSeedPatterns(opt);
    Derive();
  }
  void SetDistances(int32_t rho, int32_t delta) {
    run.gv_rho = rho;
    run.gv_delta = delta;
    run.gv_rho_delta_1 = rho + delta + 1;
    run.gv_delta_shift.clear();
    vrim::initialise_deltashift(run);
  }
  // Costs (match, transversion, transition, other) and gaps, the matrix rebuilt from them.
  void SetScoring(int32_t match, int32_t transversion, int32_t transition, int32_t other,
                  int32_t open, int32_t extend) {
    opt.gp_costs[0] = match;
    opt.gp_costs[1] = transversion;
    opt.gp_costs[2] = transition;
    opt.gp_costs[3] = other;
    opt.gp_gap_open = open;
    opt.gp_gap_extend = extend;
    vrim::ComputeScoreMatrix(opt);
    Derive();
  }
  void SetRecords(const vrim::SeqData* first, const vrim::SeqData* second) {
    run.gv_seq1 = first;
    run.gv_seq2 = second;
  }
  std::unique_ptr<vrim::Strand> MakeStrand() const { return vrim::MakeStrand(run); }
};

}  // namespace vrim_test
