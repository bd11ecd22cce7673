// Text form of the run profile: a version line, then one keyed field after another in a
// fixed order, then "end". Integers in decimal, doubles as C99 hexadecimal floats.
#include "stats/profile.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace vrim {
namespace {

constexpr char kMagic[] = "vrim-profile";

// One row of the table that drives both the writer and the parser, so the two cannot disagree on
// order or counts.
struct Field {
  const char* key;
  int32_t* ints;  // one of ints and reals is set
  double* reals;
  int count;
  int per_line;  // values per line in the written file
};

// The order here is the file's order, and a changed key, order or count makes existing files
// unreadable. Two-dimensional arrays are listed as flat runs, such as 32 x 32 = 1024 scores. The
// pointers lead into p, which must outlive the table.
std::vector<Field> Fields(RunProfile& p) {
  return {
      {"files", &p.nb_files, nullptr, 1, 1},
      {"m", &p.m, nullptr, 1, 1},
      {"n", &p.n, nullptr, 1, 1},
      {"m_per_chunk", &p.m_per_chunk, nullptr, 1, 1},
      {"nuc_count", &p.nuc_count[0][0], nullptr, 8, 4},
      {"trinuc_count", &p.trinuc_count[0][0], nullptr, 128, 16},
      {"base_freq", nullptr, p.base_freq, 8, 4},
      {"pair_prob", nullptr, &p.pair_prob[0][0], 16, 4},
      {"custom_matrix", &p.custom_matrix, nullptr, 1, 1},
      {"matrix_changed", &p.matrix_changed, nullptr, 1, 1},
      {"scores_before", &p.scores_before[0][0], nullptr, 1024, 32},
      {"scores", &p.scores[0][0], nullptr, 1024, 32},
      {"lambda_given", &p.lambda_given, nullptr, 1, 1},
      {"lambda", nullptr, &p.lambda, 1, 1},
      {"K", nullptr, &p.K, 1, 1},
      {"trinuc_prob", nullptr, &p.trinuc_prob[0][0], 4096, 8},
  };
}

bool IsBlank(char c) {
  return c == ' ' || c == '\n' || c == '\t' || c == '\r';
}

// Splits text into blank-separated words.
class Words {
 public:
  // Keeps only a pointer, so text must stay alive and unchanged while words are taken.
  explicit Words(const std::string& text) : s_(text.c_str()) {}
  // The next word, or an empty string at the end.
  std::string Next() {
    while (IsBlank(*s_)) ++s_;
    // The terminating NUL is not a blank, so at the end both loops stop at once and every further
    // call returns an empty string.
    const char* b = s_;
    while (*s_ && !IsBlank(*s_)) ++s_;
    return std::string(b, s_);
  }

 private:
  const char* s_;
};

bool ReadInt(const std::string& w, int32_t& v) {
  if (w.empty()) return false;
  char* end = nullptr;
  // strtol reports overflow through errno but does not clear it on success, so an older error
  // would be taken for its own.
  errno = 0;
  const long x = std::strtol(w.c_str(), &end, 10);
  if (errno != 0 || *end != '\0' || x < INT32_MIN || x > INT32_MAX) return false;
  v = static_cast<int32_t>(x);
  return true;
}

bool ReadReal(const std::string& w, double& v) {
  if (w.empty()) return false;
  char* end = nullptr;
  // Reads the hexadecimal form too: 0x1.8p+1 is 3. Unlike ReadInt, it writes v even when the word
  // is then rejected.
  v = std::strtod(w.c_str(), &end);
  return *end == '\0';
}

}  // namespace

std::string FormatRunProfile(const RunProfile& profile) {
  RunProfile p = profile;  // the field table points into a record it may write
  std::string out = std::string(kMagic) + " " + std::to_string(kRunProfileVersion) + "\n";
  char buf[64];
  for (const Field& f : Fields(p)) {
    out += f.key;
    for (int i = 0; i < f.count; ++i) {
      // A field longer than one line starts below its key: 8 values at 4 per line break before
      // values 0 and 4. The parser treats line breaks as any blank.
      out += (f.count > f.per_line && i % f.per_line == 0) ? "\n " : " ";
      if (f.ints)
        std::snprintf(buf, sizeof buf, "%ld", static_cast<long>(f.ints[i]));
      else
        std::snprintf(buf, sizeof buf, "%a", f.reals[i]);
      out += buf;
    }
    out += "\n";
  }
  out += "end\n";
  return out;
}

// Fills p as it reads, so after a failure p holds a mix of new and earlier values and must not be
// used.
bool ParseRunProfile(const std::string& text, RunProfile& p, std::string& error) {
  Words words(text);
  int32_t version = 0;
  if (words.Next() != kMagic || !ReadInt(words.Next(), version)) {
    error = "is not a run profile";
    return false;
  }
  if (version != kRunProfileVersion) {
    error = "is a run profile of version " + std::to_string(version) + ", this vrim reads " +
            std::to_string(kRunProfileVersion);
    return false;
  }
  for (const Field& f : Fields(p)) {
    if (words.Next() != f.key) {
      error = std::string("is damaged: field ") + f.key + " missing";
      return false;
    }
    for (int i = 0; i < f.count; ++i) {
      const std::string w = words.Next();
      if (f.ints ? !ReadInt(w, f.ints[i]) : !ReadReal(w, f.reals[i])) {
        error = std::string("is damaged: field ") + f.key + " has a bad or missing value";
        return false;
      }
    }
  }
  // The second call runs only after "end" was found, and must find nothing more.
  if (words.Next() != "end" || !words.Next().empty()) {
    error = "is damaged: it does not end after its last field";
    return false;
  }
  return true;
}

bool WriteRunProfile(const RunProfile& p, const std::string& path, std::string& error) {
  const std::string text = FormatRunProfile(p);
  // Placed beside the target so that the rename stays within one file system; the process id keeps
  // concurrent writers apart.
  const std::string tmp = path + ".tmp." + std::to_string(static_cast<long>(getpid()));
  std::FILE* f = std::fopen(tmp.c_str(), "w");
  if (f == nullptr) {
    error = std::strerror(errno);
    return false;
  }
  const bool written = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  // Saved because fclose may overwrite errno.
  const int saved = errno;
  // fclose comes first in the test so that the file is closed even after a failed write. It also
  // flushes, so a full disk may show only here.
  if (std::fclose(f) != 0 || !written) {
    error = std::strerror(written ? errno : saved);
    std::remove(tmp.c_str());
    return false;
  }
  // The rename replaces an existing profile in one step, so a reader sees the old file or the
  // complete new one.
  if (std::rename(tmp.c_str(), path.c_str()) != 0) {
    error = std::strerror(errno);
    std::remove(tmp.c_str());
    return false;
  }
  return true;
}

bool ReadRunProfile(const std::string& path, RunProfile& p, std::string& error) {
  std::FILE* f = std::fopen(path.c_str(), "r");
  if (f == nullptr) {
    error = std::string("cannot be read (") + std::strerror(errno) + ")";
    return false;
  }
  std::string text;
  char buf[1 << 16];
  size_t got = 0;
  while ((got = std::fread(buf, 1, sizeof buf, f)) > 0) {
    text.append(buf, got);
    if (text.size() > (size_t{1} << 24)) break;  // far beyond any profile
  }
  // fread returns 0 both at the end and on an error; only ferror tells them apart, and it needs
  // the open stream.
  const bool failed = std::ferror(f) != 0;
  std::fclose(f);
  if (failed) {
    error = "cannot be read";
    return false;
  }
  // Words stops at the first NUL, so anything behind one would go unnoticed.
  if (text.find('\0') != std::string::npos) {
    error = "is not a run profile";
    return false;
  }
  return ParseRunProfile(text, p, error);
}

}  // namespace vrim
