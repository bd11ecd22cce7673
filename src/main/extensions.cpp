#include "main/extensions.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "main/command_line.h"
#include "main/presets.h"
#include "main/result_file.h"
#include "main/thread_options.h"
#include "output/blast6_fields.h"
#include "output/interchange.h"

namespace vrim {
namespace {

// Blanks between an option and its help text; the help texts share the column after the
// widest option of at most kAlignedLeft columns, a wider one has its help kHelpGap after it.
constexpr size_t kHelpGap = 2;
constexpr size_t kAlignedLeft = 25;

// NAME, or "blast6 FIELD..." with blastn's -outfmt keywords.
void ApplyFormat(const char* value, Options& opt) {
  const std::string text = value;
  const size_t name_end = text.find_first_of(" \t");
  const std::string name = text.substr(0, name_end);
  const std::string rest = name_end == std::string::npos ? "" : text.substr(name_end);
  OutputOptions& out = opt.gp_output_options;
  for (int32_t i = 0; kInterchangeNames[i]; ++i) {
    if (name != kInterchangeNames[i]) continue;
    out.format = static_cast<InterchangeFormat>(i + 1);
    out.blast6_fields.clear();
    if (rest.find_first_not_of(" \t") == std::string::npos) return;
    if (out.format != InterchangeFormat::kBlast6)
      ExtensionError(opt, "--format", "takes field names after blast6 only");
    std::string bad;
    if (!ParseBlast6Fields(rest, out.blast6_fields, bad))
      ExtensionError(opt, "--format", ("blast6 field \"" + bad + "\" is unknown").c_str());
    return;
  }
  ExtensionError(opt, "--format", "must be one of blast6, bed6, bedpe, paf, maf, sam");
}

// A whole number from low to high, else the error naming the option.
int64_t WholeValue(const Options& opt, const char* name, const char* value, int64_t low,
                   int64_t high, const char* reason) {
  char* end = nullptr;
  errno = 0;
  const long long v = std::strtoll(value, &end, 10);
  if (end == value || *end != '\0' || errno != 0 || v < low || v > high)
    ExtensionError(opt, name, reason);
  return v;
}

void ApplyMinLength(const char* value, Options& opt) {
  opt.gp_output_options.filter.min_length = WholeValue(
      opt, "--min-length", value, 0, INT32_MAX, "must be a whole number from 0 to 2147483647");
}

void ApplyMinIdentity(const char* value, Options& opt) {
  char* end = nullptr;
  const double v = std::strtod(value, &end);
  if (end == value || *end != '\0' || !(v >= 0 && v <= 100))
    ExtensionError(opt, "--min-identity", "must be a percentage from 0 to 100");
  opt.gp_output_options.filter.min_identity = v;
}

void ApplyDotplotMinLength(const char* value, Options& opt) {
  opt.gp_output_options.dotplot_min_length =
      WholeValue(opt, "--dotplot-min-length", value, 0, INT32_MAX,
                 "must be a whole number from 0 to 2147483647");
}

void ApplyBest(const char* value, Options& opt) {
  opt.gp_output_options.filter.best = static_cast<int32_t>(WholeValue(
      opt, "--best", value, 1, INT32_MAX, "must be a whole number from 1 to 2147483647"));
}

// A file name option: anything but the empty string.
const char* FileValue(const Options& opt, const char* name, const char* value) {
  if (*value == '\0') ExtensionError(opt, name, "needs a file name");
  return value;
}

// The plot is written at the end of the run; a place where it could never be written is
// refused at once, before the work.
void ApplyDotplot(const char* value, Options& opt) {
  const char* path = FileValue(opt, "--dotplot", value);
  if (!OutputCreatable(path))
    ExtensionError(opt, "--dotplot", "names a file that cannot be written");
  opt.gp_output_options.dotplot = path;
}

void ApplySaveProfile(const char* value, Options& opt) {
  opt.gv_profile_options.save_path = FileValue(opt, "--save-profile", value);
}

void ApplyProfile(const char* value, Options& opt) {
  opt.gv_profile_options.load_path = FileValue(opt, "--profile", value);
}

void ApplyNames(const char* value, Options& opt) {
  if (std::strcmp(value, "word") == 0)
    opt.gp_input.names = NameStyle::kWord;
  else if (std::strcmp(value, "full") == 0)
    opt.gp_input.names = NameStyle::kFull;
  else
    ExtensionError(opt, "--names", "is not followed by word or full");
}

void ApplySharedIndex(const char* value, Options& opt) {
  if (std::strcmp(value, "auto") == 0)
    opt.gv_shared_index = -1;
  else if (std::strcmp(value, "on") == 0 || std::strcmp(value, "first") == 0)
    opt.gv_shared_index = 1;
  else if (std::strcmp(value, "second") == 0)
    opt.gv_shared_index = 2;
  else if (std::strcmp(value, "off") == 0)
    opt.gv_shared_index = 0;
  else
    ExtensionError(opt, "--shared-index", "takes auto, on, first, second or off");
}

// The preset's options were read before the command line; here its name is only checked.
void ApplyPreset(const char* value, Options& opt) {
  if (!FindPreset(value)) ExtensionError(opt, "--preset", "must be genome, sensitive or fast");
}

void ApplyExtendXdrop(const char* value, Options& opt) {
  char* end = nullptr;
  const long v = std::strtol(value, &end, 10);
  if (end == value || *end != '\0' || v < 0 || v > 100000)
    ExtensionError(opt, "--extend-xdrop", "must be a whole number from 0 to 100000");
  opt.gp_extend_xdrop = static_cast<int32_t>(v);
}

// The scout's patterns are read as -p reads its own, into a copy of the options, so that a
// bad pattern gets the same error as on -p.
void ApplyScout(const char* value, Options& opt) {
  if (*value == '\0') ExtensionError(opt, "--scout", "needs a seed pattern");
  Options probe = opt;
  ReadSeedPattern(probe, "--scout", value);
  opt.gp_scout = value;
}

void ApplyThreads(const char* value, Options& opt) {
  const int32_t n = ParseThreadCount(value);
  // A negative count is the parser's mark for a rejected value.
  if (n < 0) ExtensionError(opt, "--threads", "must be a whole number from 1 to 256");
  opt.gp_threads = n;
}

// "      --name ARGUMENT": the option as its usage line shows it, before the help text.
std::string UsageLeft(const ExtensionOption& o) {
  std::string left = std::string("      ") + o.name;
  if (o.argument) left += std::string(" ") + o.argument;
  return left;
}

}  // namespace

// One row per long-only option; each usage line fits 79 columns.
const ExtensionOption kExtensionOptions[] = {
    {"--format", "NAME", "blast6 [FIELD...], bed6, bedpe, paf, maf or sam", ApplyFormat},
    {"--min-length", "BP", "only alignments of at least BP columns", ApplyMinLength},
    {"--min-identity", "PCT", "only alignments of at least PCT % identity", ApplyMinIdentity},
    {"--best", "N", "only the N best-scoring alignments per second record", ApplyBest},
    {"--dotplot", "FILE", "also write an SVG dot plot of the alignments to FILE", ApplyDotplot},
    {"--dotplot-min-length", "BP", "plot only alignments of at least BP columns",
     ApplyDotplotMinLength},
    {"--save-profile", "FILE", "write the inputs' run profile to FILE, then stop",
     ApplySaveProfile},
    {"--profile", "FILE", "take m, n and composition statistics from FILE", ApplyProfile},
    {"--names", "word|full", "names in results: header's first word, or whole line", ApplyNames},
    {"--shared-index", "MODE", "-S 0 in one index: auto, on or first, second, off",
     ApplySharedIndex},
    {"--threads", "N", "1 to 256 (default: the usable CPUs, at most 16)", ApplyThreads},
    {"--preset", "NAME", "genome, sensitive (distant homology) or fast (close)", ApplyPreset},
    {"--extend-xdrop", "X", "extend alignments past their seeds, gapped, X-drop X",
     ApplyExtendXdrop},
    {"--scout", "SEEDS", "search only the regions that seeds SEEDS find first", ApplyScout},
    {nullptr, nullptr, nullptr, nullptr},
};

const ExtensionOption* FindExtension(const char* arg, const char** inline_value) {
  *inline_value = nullptr;
  if (std::strncmp(arg, "--", 2) != 0) return nullptr;
  const char* eq = std::strchr(arg, '=');
  const size_t len = eq ? static_cast<size_t>(eq - arg) : std::strlen(arg);
  for (const ExtensionOption* o = kExtensionOptions; o->name; ++o) {
    // Equal lengths are required first, since strncmp alone would accept a prefix: "--name=full"
    // has length 6 and must not match "--names", which has 7.
    if (std::strlen(o->name) == len && std::strncmp(arg, o->name, len) == 0) {
      // "--names=" yields an empty string here, not nullptr, so an empty value stays distinct from
      // a missing one.
      if (eq) *inline_value = eq + 1;
      return o;
    }
  }
  return nullptr;
}

void ExtensionError(const Options& opt, const char* name, const char* reason) {
  // The joined string is a temporary that lives until the call ends, long enough for the pointer
  // passed.
  UsageError(opt, "\"", name, (std::string("\" ") + reason).c_str());
}

void AppendExtensionUsage(std::string& out) {
  if (kExtensionOptions[0].name == nullptr) return;
  size_t column = 0;
  for (const ExtensionOption* o = kExtensionOptions; o->name; ++o)
    if (UsageLeft(*o).size() <= kAlignedLeft)
      column = std::max(column, UsageLeft(*o).size() + kHelpGap);
  out += "  Extensions (long options only):\n";
  for (const ExtensionOption* o = kExtensionOptions; o->name; ++o) {
    std::string line = UsageLeft(*o);
    line.resize(std::max(column, line.size() + kHelpGap), ' ');
    out += line + o->help + "\n";
  }
}

}  // namespace vrim
