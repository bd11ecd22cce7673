/*
 * Fills Options from the argument list. A preset's arguments go through the same loop as the typed
 * ones, and before them; values are stored as they are read, so a later -d, say, replaces an
 * earlier one. Each argument is tried as a file name, then as an extension, then against the table
 * of short and long names, whose id picks the reader. The readers report no failure to their
 * callers: a bad value ends the run in UsageError, after the message and the usage text.
 */
#include "main/command_line.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/messages.h"
#include "main/extensions.h"
#include "main/presets.h"
#include "main/result_file.h"
#include "post/sort.h"
#include "seed/seeds.h"
#include "sequence/codes.h"
#include "sequence/input_read.h"
#include "sequence/score_matrix.h"

namespace vrim {

namespace {

// kHelp, kVersion and kLowercase stand alone; every other option takes the next argument as its
// value.
enum class Opt {
  kHelp,
  kDisplay,
  kReverse,
  kLowercase,
  kSort,
  kOutput,
  kTandem,
  kNbO,
  kSelect,
  kMatrix,
  kCosts,
  kGaps,
  kXdrop,
  kEvalue,
  kLambda,
  kWindows,
  kWinCoef,
  kPattern,
  kHitCriterion,
  kEntropy,
  kTrim,
  kVersion,
  kMutations,
  kAlpha,
  kIndels,
};

// Both forms are matched whole, so the table knows "-d" followed by "1" but not "-d1".
struct OptionName {
  const char* shortname;
  const char* longname;
  Opt id;
};

// Compared in this order; the first equal form applies.
constexpr OptionName kOptions[] = {
    {"-h", "--help", Opt::kHelp},
    {"-d", "--display", Opt::kDisplay},
    {"-r", "--reverse", Opt::kReverse},
    {"-l", "--lowercase", Opt::kLowercase},
    {"-s", "--sort", Opt::kSort},
    {"-o", "--output", Opt::kOutput},
    {"-T", "--Tandems", Opt::kTandem},
    {"-O", "--nbO", Opt::kNbO},
    {"-S", "--nbs", Opt::kSelect},
    {"-M", "--Matrix", Opt::kMatrix},
    {"-C", "--Costs", Opt::kCosts},
    {"-G", "--Gaps", Opt::kGaps},
    {"-X", "--Xdrop", Opt::kXdrop},
    {"-E", "--Expectation", Opt::kEvalue},
    {"-L", "--Lambda", Opt::kLambda},
    {"-W", "--Windows", Opt::kWindows},
    {"-w", "--window", Opt::kWinCoef},
    {"-p", "--pattern", Opt::kPattern},
    {"-c", "--hitcriterion", Opt::kHitCriterion},
    {"-e", "--entropy", Opt::kEntropy},
    {"-t", "--trim", Opt::kTrim},
    {"-v", "--version", Opt::kVersion},
    {"-m", "--mutations", Opt::kMutations},
    {"-a", "--alpha", Opt::kAlpha},
    {"-i", "--indels", Opt::kIndels},
};

// An option's failure: "opt" quoted, then the reason.
[[noreturn]] void OptionError(const Options& o, const char* opt, const char* suffix) {
  // The opening quote is added here and the closing one begins each suffix, so a new suffix must
  // start with a quote too.
  UsageError(o, "\"", opt, suffix);
}

// Base-10 int: leading blanks and a sign, digits up to the first other character. False when
// no digit is read or the value does not fit 32 bits.
bool ParseInt(const char* s, int32_t* out) {
  char* end = nullptr;
  // strtol sets errno on overflow but never clears it, so a value left by an earlier call would
  // make a good number fail.
  errno = 0;
  const long v = std::strtol(s, &end, 10);
  // The explicit bounds matter where long has 64 bits: 3000000000 raises no ERANGE there, yet does
  // not fit. On failure *out keeps its old value.
  if (end == s || errno == ERANGE || v < INT32_MIN || v > INT32_MAX) return false;
  *out = static_cast<int32_t>(v);
  return true;
}

// Decimal (or hexadecimal) floating point; no number reads as 0.0. False on overflow or
// underflow of the double range.
bool ParseReal(const char* s, double* out) {
  char* end = nullptr;
  errno = 0;
  const double v = std::strtod(s, &end);
  if (errno == ERANGE) return false;
  *out = v;
  return true;
}

// NaN lies in no range.
inline bool InRange(double v, double lo, double hi) {
  // Written as a test to accept: strtod and sscanf can read "nan", and the opposite form, v < lo
  // || v > hi, would let it through.
  return v >= lo && v <= hi;
}

// The bounds are inclusive. With 0 to 5, "x" gets the first message and "7" the second; a value
// that comes back can be stored without a further check.
int32_t ReadIntValue(const Options& o, const char* opt, const char* arg, int32_t lo, int32_t hi) {
  int32_t v = 0;
  if (!ParseInt(arg, &v))
    OptionError(o, opt, "\" is not followed by an integer or by an integer outside the range");
  if (v < lo || v > hi) OptionError(o, opt, "\" is followed by an integer outside the range");
  return v;
}

double ReadRealValue(const Options& o, const char* opt, const char* arg, double lo, double hi) {
  double v = 0.0;
  if (!ParseReal(arg, &v)) OptionError(o, opt, "\" is not followed by a double");
  // Text without a number arrives here as 0.0, so it is the range that refuses it when lo is above
  // zero, as for -E.
  if (!InRange(v, lo, hi)) OptionError(o, opt, "\" is followed by a double outside the range");
  return v;
}

// "<int>,<int>" of -G and -W; each value within lo..hi (and within 32 bits).
void ReadIntPair(const Options& o, const char* opt, const char* arg, int32_t lo, int32_t hi,
                 int32_t* a, int32_t* b) {
  long x = 0;
  long y = 0;
  // A blank may follow the comma but not precede it: "10, 20" gives two values, "10 ,20" only one
  // and is refused. Text after the second number is ignored.
  if (std::sscanf(arg, "%ld,%ld", &x, &y) != 2)
    OptionError(o, opt, "\" is not followed by an <int>,<int>");
  // Tested while still long: with 64 bits, 4294967297 narrowed first would become 1 and pass.
  if (x < lo || x > hi || y < lo || y > hi)
    OptionError(o, opt, "\" is followed by integers  outside the range");
  *a = static_cast<int32_t>(x);
  *b = static_cast<int32_t>(y);
}

void ReadLambda(Options& o, const char* opt, const char* arg) {
  double l = 0.0;
  double k = 0.0;
  if (std::sscanf(arg, "%lf,%lf", &l, &k) != 2)
    OptionError(o, opt, "\" is not followed by an <real>,<real>");
  // The lower bound also keeps out zero and negative figures. Neither field is set unless both
  // values pass.
  if (!InRange(l, 1e-9, 1e9) || !InRange(k, 1e-9, 1e9))
    OptionError(o, opt, "\" is followed by integers outside the range");
  o.gp_lambda_given = l;
  o.gp_K_given = k;
}

void ReadSort(Options& o, const char* opt, const char* arg) {
  const int32_t v = ReadIntValue(o, opt, arg, 0, 89);
  // Within 0 to 89 a last digit of 9 is still refused: 78 is accepted, 79 is not.
  if (v % 10 == 9) OptionError(o, opt, "\" is followed by integers outside the range");
  SetSortParameters(o, v);
}

// Only checked here: the file is opened once every input is known (an output that names
// an input is refused), and the last -o is the one used; earlier ones are left untouched.
// "-" is standard output.
void ReadOutput(Options& o, const char* arg) {
  if (!OutputCreatable(arg)) UsageError(o, "Can't create output file \"", arg, "\"");
  o.gv_output_request = arg;
  o.gv_output_name = std::strcmp(arg, "-") == 0 ? "standard output" : arg;
}

// Comma-separated ints: 1 to 4 costs, or the 16 scores of the ACGT matrix.
void ReadCosts(Options& o, const char* opt, const char* arg) {
  int32_t v[16];
  int n = 0;
  const char* p = arg;
  std::string piece;
  for (;;) {
    // Tested before the piece is parsed, since v has 16 slots and a seventeenth value would be
    // written past its end.
    if (n == 16) UsageError(o, " -\"", opt, "\" has too many arguments");
    const char* comma = std::strchr(p, ',');
    piece.assign(p, comma ? static_cast<size_t>(comma - p) : std::strlen(p));
    // An empty piece, as in "1,,2" or after a trailing comma, has no digit and is refused here.
    if (!ParseInt(piece.c_str(), &v[n]))
      OptionError(o, opt, "\" is not followed by a list of integers");
    ++n;
    if (comma == nullptr) break;
    p = comma + 1;
  }
  // The loop has read at least one value, so n is 1 to 16 here; 5 to 15 values fit neither form.
  if (n == 16)
    ComputeScoreMatrix16(o, v);
  else if (n <= 4)
    ApplyCosts(o, v, n);
  else
    UsageError(o, " -\"", opt, "\" has an incorrect number of arguments");
}

// Replaces the seed set with the comma-separated patterns of arg.
void ReadPattern(Options& o, const char* opt, const char* arg) {
  // Looks at the whole list at once: one such symbol in any pattern is enough to pass here.
  if (std::strpbrk(arg, "#@1TXx") == nullptr)
    UsageError(o, "pattern \"", arg, "\"  doesn't have any \"#,1\" / \"@,T,X,x\" symbol");
  // A second -p, or one typed after a preset's, starts from an empty set instead of adding to it.
  // The count is kept in step with the list.
  o.gp_motif.clear();
  o.gp_nb_motifs = 0;
  const char* p = arg;
  for (;;) {
    const char* comma = std::strchr(p, ',');
    o.gp_motif.emplace_back(p, comma ? static_cast<size_t>(comma - p) : std::strlen(p));
    ++o.gp_nb_motifs;
    if (comma == nullptr) break;
    // Reached only when a comma announces another pattern, so exactly kMaxSeeds patterns are
    // accepted and one more is refused.
    if (o.gp_nb_motifs == kMaxSeeds) UsageError(o, "pattern \"", opt, "\" has too many seeds");
    p = comma + 1;
  }
  CheckSeedPatterns(o);
}

void ReadFileName(Options& o, const char* arg) {
  // gv_nb_files is also the index of the next free slot, so this test must come before any name is
  // stored.
  if (o.gv_nb_files == 2) UsageError(o, "Too many files : \"", arg, "\" is the third one ...");
  // "-" is standard input, which can be read only once.
  if (std::strcmp(arg, kStdinName) == 0) {
    // At most one name was stored before this one, so slot 0 is the only one to compare.
    if (o.gv_nb_files == 1 && o.gv_filename[0] == kStdinName)
      UsageError(o, "file \"", arg, "\" (standard input) given twice: it can be read only once");
    o.gv_filename[o.gv_nb_files++] = arg;
    return;
  }
  // A named pipe is only checked for permission: opening and closing it here would take
  // (and lose) what its writer sends, and the real read would then wait for ever.
  struct stat st;
  // When stat fails, the path takes the other branch, where fopen fails in turn and gives the
  // error.
  if (stat(arg, &st) == 0 && S_ISFIFO(st.st_mode)) {
    if (access(arg, R_OK) != 0) UsageError(o, "Can't open file \"", arg, "\"");
  } else {
    // Opened only to learn now, before any work, whether it can be read; nothing is taken from it.
    FILE* f = std::fopen(arg, "r");
    if (f == nullptr) UsageError(o, "Can't open file \"", arg, "\"");
    std::fclose(f);
  }
  o.gv_filename[o.gv_nb_files++] = arg;
}

const OptionName* FindOption(const char* arg) {
  for (const OptionName& o : kOptions)
    if (std::strcmp(arg, o.shortname) == 0 || std::strcmp(arg, o.longname) == 0) return &o;
  return nullptr;
}

// A long-only option: its value follows '=' or comes as the next argument.
void ReadExtension(Options& o, const ExtensionOption& x, const char* inline_value, int argc,
                   char** argv, int& i) {
  // Null for argument marks a flag: apply then gets a null value, and a value written with '=' is
  // an error.
  if (x.argument == nullptr) {
    if (inline_value) ExtensionError(o, x.name, "takes no value");
    x.apply(nullptr, o);
    return;
  }
  if (inline_value == nullptr) {
    if (i + 1 >= argc) ExtensionError(o, x.name, "found without argument");
    // i is the caller's loop index: moving it on keeps the value from being read again as a file
    // name or an option.
    inline_value = argv[++i];
  }
  x.apply(inline_value, o);
}

}  // namespace

// Must not return: the readers go on as if their value were good after calling it, and OptionError
// is declared noreturn on the strength of it. The three parts are joined unchanged, so the quotes
// around a subject belong to prefix and suffix.
void UsageError(const Options& o, const char* prefix, const char* subject, const char* suffix) {
  std::fprintf(stderr, "* Error : \" %s%s%s \"\n", prefix, subject, suffix);
  WriteUsage(o);
  ErrorExit();
}

// Gives callers outside the same reading as -p; name appears only in error text.
void ReadSeedPattern(Options& opt, const char* name, const char* patterns) {
  ReadPattern(opt, name, patterns);
}

namespace {

void ReadArgumentList(int argc, char** argv, Options& o) {
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    // A lone "-" counts as a file name, and so does an empty argument. arg[1] is read only after a
    // '-', so never past the terminator.
    if (arg[0] != '-' || arg[1] == '\0') {
      ReadFileName(o, arg);
      continue;
    }
    const char* inline_value = nullptr;
    if (const ExtensionOption* x = FindExtension(arg, &inline_value)) {
      ReadExtension(o, *x, inline_value, argc, argv, i);
      continue;
    }
    const OptionName* name = FindOption(arg);
    if (name == nullptr) OptionError(o, arg, "\" is not a valid argument");
    // Options without a value come before the test for a missing one, so -l may be the last
    // argument. Here continue goes on to the next argument, while break goes on to fetch a value.
    switch (name->id) {
      case Opt::kHelp:
        PrintUsage(o);
      case Opt::kVersion:
        PrintVersion();
      case Opt::kLowercase:
        o.gp_lowercase = 1;
        continue;
      default:
        break;
    }
    if (i + 1 >= argc) {
      if (name->id == Opt::kOutput) OptionError(o, arg, "\" found without filename");
      if (name->id == Opt::kPattern) OptionError(o, arg, "\" found without motif");
      OptionError(o, arg, "\" found without argument");
    }
    // Taken whatever it begins with, so that negative costs such as "-G -16,-4" can be given; in
    // "-d -r" the "-r" is likewise read as the value, and fails as an integer.
    const char* next = argv[++i];
    switch (name->id) {
      case Opt::kDisplay:
        o.gp_display = ReadIntValue(o, arg, next, 0, 5);
        break;
      case Opt::kReverse:
        o.gp_reverse = ReadIntValue(o, arg, next, 0, 2);
        break;
      case Opt::kSort:
        ReadSort(o, arg, next);
        break;
      case Opt::kOutput:
        ReadOutput(o, next);
        break;
      case Opt::kTandem:
        o.gp_tandem = ReadIntValue(o, arg, next, 0, INT32_MAX);
        break;
      case Opt::kNbO:
        o.gp_nbO = ReadIntValue(o, arg, next, 1, INT32_MAX);
        break;
      case Opt::kSelect:
        o.gp_selected_chunk = ReadIntValue(o, arg, next, 0, INT32_MAX);
        break;
      case Opt::kMatrix:
        // -M, -C and -G are applied as soon as they are read, in the order given, not gathered
        // until the end.
        ApplyMatrixPreset(o, ReadIntValue(o, arg, next, 0, 4));
        break;
      case Opt::kCosts:
        ReadCosts(o, arg, next);
        break;
      case Opt::kGaps: {
        int32_t open = 0;
        int32_t extend = 0;
        ReadIntPair(o, arg, next, -100000, 100000, &open, &extend);
        ApplyGapCosts(o, open, extend);
        break;
      }
      case Opt::kXdrop:
        o.gp_xdrop = ReadIntValue(o, arg, next, 0, 100);
        break;
      case Opt::kEvalue:
        o.gp_evalue = ReadRealValue(o, arg, next, 1e-100, 1e10);
        break;
      case Opt::kLambda:
        ReadLambda(o, arg, next);
        break;
      case Opt::kWindows:
        // Written straight into the options, which is sound because ReadIntPair stores nothing
        // until both values have passed.
        ReadIntPair(o, arg, next, 0, INT32_MAX, &o.gp_win_min, &o.gp_win_max);
        break;
      case Opt::kWinCoef:
        o.gp_win_coef = ReadRealValue(o, arg, next, 0.0, 1e16);
        break;
      case Opt::kPattern:
        ReadPattern(o, arg, next);
        break;
      case Opt::kHitCriterion:
        o.gp_hitcriterion = ReadIntValue(o, arg, next, 1, 2);
        break;
      case Opt::kEntropy:
        o.gp_entropy = ReadRealValue(o, arg, next, 0.0, 6.0);
        break;
      case Opt::kTrim:
        o.gp_trim = ReadRealValue(o, arg, next, 0.0, 1e100);
        break;
      case Opt::kMutations:
        o.gp_mutations = ReadIntValue(o, arg, next, 0, 99);
        break;
      case Opt::kAlpha:
        o.gp_alpha = ReadIntValue(o, arg, next, 1, 99);
        break;
      case Opt::kIndels:
        o.gp_indels = ReadIntValue(o, arg, next, 0, 100);
        break;
      default:
        break;
    }
  }
}

}  // namespace

void ReadArguments(int argc, char** argv, Options& o) {
  // A preset's options first: those of the command line then override them.
  if (const char* name = PresetNameOnCommandLine(argc, argv)) {
    if (const Preset* p = FindPreset(name)) {
      // ReadArgumentList skips index 0 as the program name; without argv[0] there the preset's
      // first argument would be lost.
      std::vector<char*> args{argv[0]};
      // The preset's list ends with a null pointer. The cast only suits the char** parameter:
      // these strings are constants and must not be written to.
      for (const char* const* a = p->args; *a; ++a) args.push_back(const_cast<char*>(*a));
      ReadArgumentList(static_cast<int>(args.size()), args.data(), o);
    }
  }
  // Reads the full command line, the preset's own option included. With -E 1 in the preset and -E
  // 10 typed, 10 is what stays.
  ReadArgumentList(argc, argv, o);
  // Checked after both passes, when every file name has been counted; options alone are not enough
  // for a run.
  if (o.gv_nb_files == 0) UsageError(o, "No file found", " ... ", "give at least one file ...");
}

}  // namespace vrim
