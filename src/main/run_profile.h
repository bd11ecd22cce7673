// --save-profile and --profile: the statistics set-up written to, or taken from, a run
// profile file.
#pragma once
#include <cstdint>
#include <string>

#include "sequence/seqdata.h"

namespace vrim {

struct ProfileOptions {
  std::string save_path;  // --save-profile
  std::string load_path;  // --profile
};
inline ProfileOptions gv_profile_options;

inline bool UsingRunProfile() {
  return !gv_profile_options.load_path.empty();
}
inline bool SavingRunProfile() {
  return !gv_profile_options.save_path.empty();
}

// What set-up reads before it changes anything: the counts as read and the options' scores.
struct ProfileInputs {
  int32_t nuc_count[2][4];
  int32_t trinuc_count[2][64];
  int32_t scores_before[32][32];
  int32_t lambda_given;  // -L
};
ProfileInputs SnapshotProfileInputs(const SeqData& first, const SeqData& second);

// Set-up from the --profile file: base frequencies, pair probabilities, the corrected matrix,
// lambda, K, the trinucleotide background and the search space. A file that is missing,
// damaged, of another version or made for other inputs or scoring options ends the run.
void ApplyRunProfile(const SeqData& first, const SeqData& second);

// Writes the profile of the set-up just done (or of the one taken from --profile) to the
// --save-profile file; returns the exit status.
int SaveRunProfile(const ProfileInputs& inputs, int matrix_changed);

// Called when the -O limit raised a chunk's threshold; with a profile, that couples the
// records of this run, and WarnProfileCoupling says so.
void NoteUngappedLimitReached();
void WarnProfileCoupling();

// The report line of a run that uses a profile (nothing otherwise).
void PrintRunProfileLine();

}  // namespace vrim
