/*
 * Carries the statistics set-up of one run over to later runs, which load it instead of computing
 * it from their own sequences. On saving, the inputs snapshotted before set-up and the figures
 * set-up left in the run context are joined into one record, formatted and written. On loading,
 * the record is read, checked against its own counts, matched with the current options and inputs,
 * and only then copied into the run context. The loaded record stays in d.profile, where saving
 * and the report line find it.
 */
#include "main/run_profile.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include "base/messages.h"
#include "main/backgrounds.h"
#include "main/process_setup.h"
#include "main/result_file.h"
#include "stats/profile.h"
#include "stats/search_space.h"

namespace vrim {
namespace {

[[noreturn]] void ProfileError(const std::string& path, const std::string& reason) {
  const std::string text = "* Error : \"run profile \\\"" + path + "\\\" " + reason + "\"";
  FatalMessage(text.c_str());
}

// -L gave lambda and K (set-up then keeps them).
bool LambdaGiven(const Options& opt) {
  return opt.gp_lambda_given >= 0 && opt.gp_K_given >= 0;
}

bool IsFlag(int32_t v) {
  return v == 0 || v == 1;
}

// Compares bytes, not values: doubles must match exactly, and 0.0 differs from -0.0.
bool SameBits(const void* a, const void* b, size_t n) {
  return std::memcmp(a, b, n) == 0;
}

// The derived figures must be what the counts give; anything else is a damaged file.
bool Consistent(const RunProfile& p) {
  if ((p.nb_files != 1 && p.nb_files != 2) || p.m <= 0 || p.n <= 0 || !IsFlag(p.m_per_chunk) ||
      !IsFlag(p.custom_matrix) || !IsFlag(p.matrix_changed) || !IsFlag(p.lambda_given))
    return false;
  // isfinite turns away NaN and the infinities, which a plain range test would not fully do:
  // infinity is also greater than 0.
  if (!(std::isfinite(p.lambda) && p.lambda > 0 && std::isfinite(p.K) && p.K > 0)) return false;
  // In a one-file run both sequence pointers name the same record, so the two rows of counts must
  // be identical.
  if (p.nb_files == 1 &&
      (!SameBits(p.nuc_count[0], p.nuc_count[1], sizeof p.nuc_count[0]) ||
       !SameBits(p.trinuc_count[0], p.trinuc_count[1], sizeof p.trinuc_count[0])))
    return false;
  double freq[8];
  double pairs[4][4];
  // 64 by 64 doubles take 32 KB, kept on the heap rather than the stack.
  auto tri = std::make_unique<double[][64]>(64);
  // This is the function the set-up itself calls, so the exact comparison below relies on both
  // runs rounding alike.
  ComputeBackgrounds(p.nuc_count[0], p.nuc_count[1], p.trinuc_count[0], p.trinuc_count[1], freq,
                     pairs, tri.get());
  return SameBits(freq, p.base_freq, sizeof freq) && SameBits(pairs, p.pair_prob, sizeof pairs) &&
         SameBits(tri.get(), p.trinuc_prob, sizeof p.trinuc_prob);
}

// The profile must describe a superset of these inputs under the same scoring options.
void CheckCompatible(const Options& opt, const RunProfile& p, const SeqData& first,
                     const SeqData& second, const std::string& path) {
  const int32_t gv_nb_files = opt.gv_nb_files;
  if (p.nb_files != gv_nb_files)
    ProfileError(
        path, p.nb_files == 1 ? "was written by a one-file run" : "was written by a two-file run");
  // A per-chunk m says nothing of the whole first file, so then only n is compared. Otherwise
  // equal sizes pass: with m = 5000, a first file of 5000 is accepted and one of 5001 refused.
  if ((!p.m_per_chunk && first.size > p.m) || second.size > p.n)
    ProfileError(path, "describes smaller files than these");
  // The matrix is compared as the options gave it, before the composition correction, because that
  // correction depends on the sequences and not on the options alone.
  if (p.custom_matrix != opt.gv_custom_matrix ||
      !SameBits(p.scores_before, opt.gv_score_matrix_given, sizeof p.scores_before))
    ProfileError(path, "was written with other scoring options (-M, -C, -l)");
  const bool given = LambdaGiven(opt);
  // Both runs must agree on whether -L was given. The values are compared only if it was, since
  // otherwise the profile's lambda and K were computed from its own statistics.
  if (given != (p.lambda_given == 1) || (given && (opt.gp_lambda_given != p.lambda || opt.gp_K_given != p.K)))
    ProfileError(path, "was written with other -L values");
}

// The profile of the set-up just done from the inputs.
RunProfile ProfileOfSetUp(const DriverContext& d, const ProfileInputs& in, int matrix_changed) {
  const Options& opt = d.opt;
  const RunContext& run = d.run;
  const int32_t gp_selected_chunk = opt.gp_selected_chunk;
  const SeqData& s1 = *run.gv_seq1;
  RunProfile p;
  p.nb_files = opt.gv_nb_files;
  p.m_per_chunk = gp_selected_chunk > 0 ? 1 : 0;
  // -S counts chunks from 1, so -S 3 reads chunksize[2]. With no chunk selected, the chunk length
  // passed is 0.
  p.m = SearchSpaceM(run, gp_selected_chunk > 0 ? s1.chunksize[gp_selected_chunk - 1] : 0, s1.size);
  p.n = SearchSpaceN(run, run.gv_seq2->size);
  std::memcpy(p.nuc_count, in.nuc_count, sizeof p.nuc_count);
  std::memcpy(p.trinuc_count, in.trinuc_count, sizeof p.trinuc_count);
  std::memcpy(p.base_freq, run.gv_base_freq, sizeof p.base_freq);
  std::memcpy(p.pair_prob, run.gv_pair_prob, sizeof p.pair_prob);
  p.custom_matrix = opt.gv_custom_matrix;
  p.matrix_changed = matrix_changed;
  std::memcpy(p.scores_before, in.scores_before, sizeof p.scores_before);
  // The matrix the run scores with, after any composition correction, while scores_before holds it
  // as it was given.
  std::memcpy(p.scores, run.gv_score_matrix, sizeof p.scores);
  p.lambda_given = in.lambda_given;
  p.lambda = run.gp_lambda;
  p.K = run.gp_K;
  std::memcpy(p.trinuc_prob, run.gv_trinuc_prob, sizeof p.trinuc_prob);
  return p;
}

}  // namespace

ProfileInputs SnapshotProfileInputs(const Options& opt, const SeqData& first,
                                    const SeqData& second) {
  ProfileInputs in;
  std::memcpy(in.nuc_count[0], first.nuc_count, sizeof in.nuc_count[0]);
  std::memcpy(in.nuc_count[1], second.nuc_count, sizeof in.nuc_count[1]);
  std::memcpy(in.trinuc_count[0], first.trinuc_count, sizeof in.trinuc_count[0]);
  std::memcpy(in.trinuc_count[1], second.trinuc_count, sizeof in.trinuc_count[1]);
  std::memcpy(in.scores_before, opt.gv_score_matrix_given, sizeof in.scores_before);
  in.lambda_given = LambdaGiven(opt) ? 1 : 0;
  return in;
}

bool ApplyRunProfile(DriverContext& d) {
  const Options& opt = d.opt;
  RunContext& run = d.run;
  const std::string& path = opt.gv_profile_options.load_path;
  RunProfile& p = d.profile;
  std::string error;
  if (!ReadRunProfile(path, p, error)) ProfileError(path, error);
  if (!Consistent(p)) ProfileError(path, "is damaged: its figures do not agree with its counts");
  CheckCompatible(opt, p, *run.gv_seq1, *run.gv_seq2, path);

  // The run context changes only from here on. A failed check above ends the run, so a rejected
  // profile is never partly applied.
  std::memcpy(run.gv_base_freq, p.base_freq, sizeof run.gv_base_freq);
  std::memcpy(run.gv_pair_prob, p.pair_prob, sizeof run.gv_pair_prob);
  std::memcpy(run.gv_trinuc_prob, p.trinuc_prob, sizeof run.gv_trinuc_prob);
  std::memcpy(run.gv_score_matrix, p.scores, sizeof run.gv_score_matrix);
  run.gp_lambda = p.lambda;
  run.gp_K = p.K;
  run.gv_profile_space = {true, p.m, p.n, p.m_per_chunk == 1};
  return p.matrix_changed != 0;
}

int SaveRunProfile(const DriverContext& d, const ProfileInputs& in, int matrix_changed) {
  // With --profile in use, in and matrix_changed are ignored and the loaded record is written
  // again, so the new file keeps the figures of the run that first made it.
  const RunProfile p = UsingRunProfile(d.opt) ? d.profile : ProfileOfSetUp(d, in, matrix_changed);
  const std::string& save_path = d.opt.gv_profile_options.save_path;
  const std::string text = FormatRunProfile(p);
  FILE* out = OpenOutputFile(OutputSlot::kProfile, save_path);
  if (out == nullptr)
    ProfileError(save_path, std::string("cannot be written (") + std::strerror(errno) + ")");
  const bool written = std::fwrite(text.data(), 1, text.size(), out) == text.size();
  // Kept before the close below, which may overwrite errno.
  const int saved = errno;
  const bool closed = CloseOutputFile(OutputSlot::kProfile, out);
  // A reader gone away ends the run quietly, by the signal, as for the results.
  if ((!closed || !written) && (written ? errno : saved) == EPIPE) EndByClosedPipe();
  // A short write reports the errno saved after fwrite, for example ENOSPC on a full disk; a
  // complete write with a failed close reports the one from the close.
  if (!closed || !written)
    ProfileError(save_path,
                 std::string("cannot be written (") + std::strerror(written ? errno : saved) + ")");
  // Reached only once the profile is fully written and closed.
  CommitRunOutputs(d.opt);
  std::fflush(nullptr);
  return 0;
}

void WarnProfileCoupling(const DriverContext& d) {
  // Both conditions are needed: without a profile, reaching the limit gives no warning here.
  if (!UsingRunProfile(d.opt) || !d.limit_reached) return;
  ProtocolMessage(
      "* Warning : \"the -O limit was reached: with a run profile, the alignments of these "
      "records may differ from those of the whole run\"");
}

void PrintRunProfileLine(const DriverContext& d) {
  if (!UsingRunProfile(d.opt)) return;
  const RunProfile& p = d.profile;
  // The text stands in when m varies by chunk. 24 bytes also hold the longest 64-bit number, 20
  // characters with its sign, and the final null.
  char m[24] = "chunk size";
  if (!p.m_per_chunk) std::snprintf(m, sizeof m, "%ld", long{p.m});
  std::fprintf(stderr, "  run profile : \"%s\" (m = %s, n = %ld)\n",
               d.opt.gv_profile_options.load_path.c_str(), m, long{p.n});
}

}  // namespace vrim
