// The run profile: everything set-up derives from the whole inputs, kept in a small versioned
// text file, so that a run on part of the records scores its alignments as the whole run did.
#pragma once
#include <cstdint>
#include <string>

namespace vrim {

inline constexpr int32_t kRunProfileVersion = 1;

struct RunProfile {
  int32_t nb_files = 0;  // 1: self comparison, 2: first file against second file
  // Search space of the E-values and score thresholds. With m_per_chunk 0, m is the whole
  // first file's size for every chunk; with 1 (the profile was written by a -S run) each
  // chunk's own size is m, and the m recorded here is that of the chunk selected then.
  int32_t m = 0;
  int32_t n = 0;
  int32_t m_per_chunk = 0;
  int32_t nuc_count[2][4] = {};  // first, second file, as read
  int32_t trinuc_count[2][64] = {};
  double base_freq[8] = {};
  double pair_prob[4][4] = {};
  // Scoring as the options built it, the composition correction's result, and its flags.
  int32_t custom_matrix = 0;
  int32_t matrix_changed = 0;
  int32_t scores_before[32][32] = {};
  int32_t scores[32][32] = {};
  int32_t lambda_given = 0;  // -L was given; lambda and K are then the given pair
  double lambda = 0.0;
  double K = 0.0;
  double trinuc_prob[64][64] = {};
};

// Writes p to path through a temporary file renamed into place. Returns false with a
// reason in error when the file cannot be written.
bool WriteRunProfile(const RunProfile& p, const std::string& path, std::string& error);

// Reads path into p; returns false with a reason in error when the file is missing,
// unreadable, of another version or not a complete profile.
bool ReadRunProfile(const std::string& path, RunProfile& p, std::string& error);

// The profile as text (doubles in hexadecimal, so that they read back bit for bit).
std::string FormatRunProfile(const RunProfile& p);
// Parses text; false with a reason on the first field that is missing or malformed.
bool ParseRunProfile(const std::string& text, RunProfile& p, std::string& error);

}  // namespace vrim
