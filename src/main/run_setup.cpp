#include "main/run_setup.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "base/messages.h"
#include "main/backgrounds.h"
#include "main/command_line.h"
#include "main/extensions.h"
#include "main/output_checks.h"
#include "main/progress.h"
#include "main/result_file.h"
#include "main/run_profile.h"
#include "output/output_options.h"
#include "post/sort.h"
#include "search/scan.h"
#include "seed/key_index.h"
#include "seed/seeds.h"
#include "sequence/codes.h"
#include "sequence/score_matrix.h"
#include "stats/composition.h"
#include "stats/karlin.h"
#include "stats/sensitivity.h"

namespace vrim {
namespace {

// The advice that ends the size errors and warnings.
const char kSeedHint[] =
    ". Please change the seed(s) with the \\'-p \\\"<seed pattern>\\\"\\' parameter\"";

// The quote opened here is closed by the end of kSeedHint, so the hint must stay last in the text.
[[noreturn]] void SizeError(const char* what) {
  std::string text = std::string("* Error : \"") + what + " with the current seed(s)" + kSeedHint;
  FatalMessage(text.c_str());
}

// Chunks that only warn are still processed; no window of them yields a key.
void SizeWarning(const char* what) {
  std::string text = std::string("* Warning : \"") + what +
                     " with the current seed(s) and will be ignored" + kSeedHint;
  ProtocolMessage(text.c_str());
}

// A chunk of exactly span letters still holds one window, so only shorter ones count: with span
// 11, 10 is too short and 11 is not.
bool AnyChunkShorter(const SeqData& s, int32_t span) {
  return std::any_of(s.chunksize.begin(), s.chunksize.end(),
                     [span](int32_t n) { return n < span; });
}

// What the options alone decide: the seed layouts, the masked letters, the sensitivity
// model's distances and the probe order.
void SetUpFromOptions(DriverContext& d) {
  const Options& opt = d.opt;
  RunContext& run = d.run;
  // run points into d, so it is valid only as long as d lives; DriverContext cannot be copied,
  // which keeps the pointer from ending up in another context.
  run.opt = &d.opt;
  BuildSeedLayouts(opt, run.gv_seed_layout);
  ApplyLowercaseMasking(opt.gp_lowercase, run.code_nokey);
  ComputeSensitivity(opt, opt.gp_motif_weight[0], run);
  initialise_deltashift(run);
}

// Shared by a fresh correction and by a profile holding a changed matrix, so both kinds of run
// give the same warning.
void WarnMatrixModified() {
  ProtocolMessage(
      "* Warning : \"substitution matrix was modified due to sequences composition bias\"");
}

// The composition correction of the options' matrix (none for a custom one) and the
// Karlin-Altschul parameters of the resulting matrix unless -L gave them. Returns whether the
// correction changed the matrix.
int SetUpScoring(const Options& opt, RunContext& run) {
  std::copy(&opt.gv_score_matrix_given[0][0], &opt.gv_score_matrix_given[0][0] + 32 * 32,
            &run.gv_score_matrix[0][0]);
  const int changed = opt.gv_custom_matrix == 0 ? correctMatrixComposition(run) : 0;
  if (changed) WarnMatrixModified();
  run.gp_lambda = opt.gp_lambda_given;
  run.gp_K = opt.gp_K_given;
  if (run.gp_lambda < 0 && run.gp_K < 0) {
    run.gp_lambda = computeLambda(run.gv_pair_prob, run.gv_score_matrix);
    run.gp_K = computeK(run.gv_pair_prob, run.gv_score_matrix, run.gp_lambda);
  }
  return changed;
}

}  // namespace

void ReadCommandLine(DriverContext& d, int argc, char** argv) {
  ComputeScoreMatrix(d.opt);
  ReadArguments(argc, argv, d.opt);
  CheckOutputFiles(d.opt);
  // A run that saves a profile stops before the results: its -o file is left as it is.
  if (!d.opt.gv_output_request.empty() && !SavingRunProfile(d.opt)) OpenResultFile(d.opt);
  CheckSeedTableLimits(d.opt, d.opt.gp_reverse == 2 ? 2 : 1);
  SetUpFromOptions(d);
}

void ReadInputs(DriverContext& d) {
  const Options& opt = d.opt;
  if (opt.gv_nb_files == 2) {
    SetRunStage("reading", opt.gv_filename[0].c_str());
    CreateData(opt.gv_filename[0], d.first_record);
    SetRunStage("reading", opt.gv_filename[1].c_str());
    CreateData(opt.gv_filename[1], d.second_record);
    d.run.gv_seq1 = &d.first_record;
    d.run.gv_seq2 = &d.second_record;
  } else {
    // One file: it fills the second record and the first shares its arrays.
    SetRunStage("reading", opt.gv_filename[0].c_str());
    CreateData(opt.gv_filename[0], d.second_record);
    d.run.gv_seq1 = &d.second_record;
    d.run.gv_seq2 = &d.second_record;
  }
  // The interchange formats need a name in every row; the classic ones are left as they are.
  if (opt.gp_output_options.format == InterchangeFormat::kNone) return;
  if (opt.gv_nb_files == 2) NameEmptyRecords(d.first_record, InterchangeNames(opt), stderr);
  NameEmptyRecords(d.second_record, InterchangeNames(opt), stderr);
}

void ChooseChunkRange(DriverContext& d) {
  const int32_t gp_selected_chunk = d.opt.gp_selected_chunk;
  const SeqData& s1 = *d.run.gv_seq1;
  if (gp_selected_chunk > 0) {
    // A number equal to nbchunks is still valid, as -S counts from 1.
    if (gp_selected_chunk > s1.nbchunks)
      FatalMessage(
          "* Error : \"selected fasta chunk does not exist in the first file, please check "
          "your -S parameter\"");
    // The range is half open: -S 3 gives [2, 3), a single chunk.
    d.first_chunk = gp_selected_chunk - 1;
    d.end_chunk = gp_selected_chunk;
    return;
  }
  d.first_chunk = 0;
  d.end_chunk = s1.nbchunks;
  if (s1.nbchunks > 10) {
    ProtocolMessage(
        "* Warning : \"the -S 0 parameter enumerates all the first file chunks, indexing one "
        "at a time : it can be slow !!\"");
    // Chunks of the first file are indexed one at a time, so swapping helps only when the second
    // has fewer, say 50 against 3. A one-file run has equal counts and never gets this hint.
    if (d.run.gv_seq2->nbchunks < s1.nbchunks)
      std::fputs("  reversing the order of the two files would help...\n", stderr);
  }
}

void CheckSizes(const DriverContext& d) {
  const int32_t span = d.opt.gp_motif_span_min;
  const int32_t gp_selected_chunk = d.opt.gp_selected_chunk;
  const SeqData& s1 = *d.run.gv_seq1;
  // A short chunk is fatal when it is the only one to be indexed, because the file has no other or
  // because -S chose it. Otherwise it only brings a warning.
  if (s1.nbchunks == 1) {
    if (s1.chunksize[0] < span) SizeError("first file is too small to be indexed");
  } else if (gp_selected_chunk > 0) {
    if (s1.chunksize[gp_selected_chunk - 1] < span)
      SizeError("first file selected chunk is too small to be indexed");
  } else if (AnyChunkShorter(s1, span)) {
    SizeWarning("first file contains small chunk(s) that is/(are) too small to be indexed");
  }
  // In a one-file run the second sequence is the same record, which was checked above.
  if (d.opt.gv_nb_files != 2) return;
  const SeqData& s2 = *d.run.gv_seq2;
  if (s2.nbchunks == 1) {
    if (s2.chunksize[0] < span) SizeError("second file is too small to be processed");
  } else if (AnyChunkShorter(s2, span)) {
    SizeWarning("second file contains small chunk(s) that is/(are) too small to be processed");
  }
}

int SetUpStatistics(DriverContext& d) {
  const Options& opt = d.opt;
  RunContext& run = d.run;
  const SeqData& s1 = *run.gv_seq1;
  const SeqData& s2 = *run.gv_seq2;
  d.dots = ComputeDotsTable(opt, s1.nbchunks, s1.chunksize.data());
  InitProgressDisplay(d.terminal, isatty(STDERR_FILENO) != 0);
  d.sort = MakeSortRule(opt, run.gv_seq1, run.gv_seq2);
  // The dots, progress display and sort rule above are needed either way; a profile replaces only
  // the backgrounds and the scoring.
  if (UsingRunProfile(opt)) {
    if (ApplyRunProfile(d)) WarnMatrixModified();
    // This run corrected nothing itself. SaveRunProfile does not need the flag here, since it
    // takes the one in d.profile.
    return 0;
  }
  // Must come before SetUpScoring, which reads the pair probabilities written here.
  ComputeBackgrounds(s1.nuc_count, s2.nuc_count, s1.trinuc_count, s2.trinuc_count, run.gv_base_freq,
                     run.gv_pair_prob, run.gv_trinuc_prob);
  return SetUpScoring(opt, run);
}

}  // namespace vrim
