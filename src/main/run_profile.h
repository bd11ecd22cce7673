// --save-profile and --profile: the statistics set-up written to, or taken from, a run
// profile file.
#pragma once
#include <cstdint>

#include "base/options.h"
#include "main/run_state.h"
#include "sequence/seqdata.h"

namespace vrim {

inline bool UsingRunProfile(const Options& opt) {
  return !opt.gv_profile_options.load_path.empty();
}
inline bool SavingRunProfile(const Options& opt) {
  return !opt.gv_profile_options.save_path.empty();
}

// What set-up reads before it changes anything: the counts as read and the options' scores.
struct ProfileInputs {
  int32_t nuc_count[2][4];
  int32_t trinuc_count[2][64];
  int32_t scores_before[32][32];
  int32_t lambda_given;  // -L
};
ProfileInputs SnapshotProfileInputs(const Options& opt, const SeqData& first,
                                    const SeqData& second);

// Set-up from the --profile file into the run context: base frequencies, pair
// probabilities, the corrected matrix, lambda, K, the trinucleotide background and the
// search space. A file that is missing, damaged, of another version or made for other
// inputs or scoring options ends the run. Returns whether the composition correction had
// changed the matrix the profile holds.
bool ApplyRunProfile(DriverContext& d);

// Writes the profile of the set-up just done (or of the one taken from --profile) to the
// --save-profile file; returns the exit status.
int SaveRunProfile(const DriverContext& d, const ProfileInputs& inputs, int matrix_changed);

// With a profile, a -O limit reached in this run (d.limit_reached) couples the records of
// this run, and WarnProfileCoupling says so.
void WarnProfileCoupling(const DriverContext& d);

// The report line of a run that uses a profile (nothing otherwise).
void PrintRunProfileLine(const DriverContext& d);

}  // namespace vrim
