/*
 * Turns the argument vector into the program's global parameters. ReadArguments walks argv once
 * from left to right and takes each argument as a file name, a long-only extension or an entry of
 * kOptions. For the last kind, a Read helper parses the value, checks its range and stores it or
 * passes it to the code that applies it. Values are stored as they are met, so a later plain
 * parameter replaces an earlier one. Failures leave through OptionError or UsageError, which do
 * not return, so the helpers have no error result for their callers to test.
 */
#include "main/options.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "assembly/ma.h"
#include "main/extensions.h"
#include "main/progress.h"
#include "main/result_file.h"
#include "main/run_state.h"
#include "output/display.h"
#include "post/group.h"
#include "post/sort.h"
#include "search/scan.h"
#include "search/tuple.h"
#include "seed/seeds.h"
#include "sequence/codes.h"
#include "sequence/input_read.h"
#include "sequence/messages.h"
#include "sequence/score_matrix.h"
#include "stats/karlin.h"
#include "stats/sensitivity.h"

namespace vrim {

namespace {

// Links a row of kOptions to its case in ReadArguments. kHelp, kVersion and kLowercase take no
// value and are handled in the first switch there; the others consume the next argument and are
// handled in the second. A new value needs a row and a case: without the case, the default branch
// drops the option's value silently.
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

// Both spellings are compared whole, so an abbreviation or a value glued to the name, as in "-d5",
// matches no row.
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
[[noreturn]] void OptionError(const char* opt, const char* suffix) {
  // Only the opening quote is added here. Each suffix begins with the closing one, so a new
  // message has to bring its own.
  UsageError("\"", opt, suffix);
}

// Base-10 int: leading blanks and a sign, digits up to the first other character. False when
// no digit is read or the value does not fit 32 bits.
bool ParseInt(const char* s, int32_t* out) {
  char* end = nullptr;
  // strtol sets errno on overflow but does not clear it on success; a stale ERANGE would make a
  // good number fail below.
  errno = 0;
  const long v = std::strtol(s, &end, 10);
  // end == s means that no digit was read. The comparison with the 32-bit limits matters where
  // long is 64 bits wide; where it is 32, ERANGE already catches the overflow.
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
  // Text without a number gets past this test as 0.0, so the caller's range decides what becomes
  // of it: the lower bound 1e-100 of -E refuses it, while a range that starts at 0.0 takes it as
  // zero.
  if (errno == ERANGE) return false;
  *out = v;
  return true;
}

// NaN lies in no range.
inline bool InRange(double v, double lo, double hi) {
  // Both comparisons are false for NaN, which strtod can return for the text "nan". Turned round
  // into "v < lo || v > hi", the test would let it through.
  return v >= lo && v <= hi;
}

// Both bounds are allowed values. The two messages tell the cases apart: for -d, "x" fails in
// ParseInt and gets the first, while 7 parses but exceeds 5 and gets the second.
int32_t ReadIntValue(const char* opt, const char* arg, int32_t lo, int32_t hi) {
  int32_t v = 0;
  if (!ParseInt(arg, &v))
    OptionError(opt, "\" is not followed by an integer or by an integer outside the range");
  if (v < lo || v > hi) OptionError(opt, "\" is followed by an integer outside the range");
  return v;
}

double ReadRealValue(const char* opt, const char* arg, double lo, double hi) {
  double v = 0.0;
  if (!ParseReal(arg, &v)) OptionError(opt, "\" is not followed by a double");
  if (!InRange(v, lo, hi)) OptionError(opt, "\" is followed by a double outside the range");
  return v;
}

// "<int>,<int>" of -G and -W; each value within lo..hi (and within 32 bits).
void ReadIntPair(const char* opt, const char* arg, int32_t lo, int32_t hi, int32_t* a, int32_t* b) {
  long x = 0;
  long y = 0;
  // The result counts the converted values: "5" or "5;3" yields 1 and is refused. The comma must
  // directly follow the first number, and text after the second is ignored.
  if (std::sscanf(arg, "%ld,%ld", &x, &y) != 2)
    OptionError(opt, "\" is not followed by an <int>,<int>");
  // Checked while still long, before the casts below narrow the values to 32 bits.
  if (x < lo || x > hi || y < lo || y > hi)
    OptionError(opt, "\" is followed by integers  outside the range");
  *a = static_cast<int32_t>(x);
  *b = static_cast<int32_t>(y);
}

void ReadLambda(const char* opt, const char* arg) {
  double l = 0.0;
  double k = 0.0;
  if (std::sscanf(arg, "%lf,%lf", &l, &k) != 2)
    OptionError(opt, "\" is not followed by an <real>,<real>");
  // The lower bound keeps both values strictly positive, and NaN is refused as well.
  if (!InRange(l, 1e-9, 1e9) || !InRange(k, 1e-9, 1e9))
    OptionError(opt, "\" is followed by integers outside the range");
  gp_lambda = l;
  gp_K = k;
}

void ReadSort(const char* opt, const char* arg) {
  const int32_t v = ReadIntValue(opt, arg, 0, 89);
  // The two decimal digits are separate choices, each from 0 to 8. The range above limits the tens
  // digit and this test the units: 18 passes, 19 does not, and 88 is the largest value accepted.
  if (v % 10 == 9) OptionError(opt, "\" is followed by integers outside the range");
  SetSortParameters(v);
}

// Only checked here: the file is opened once every input is known (an output that names
// an input is refused), and the last -o is the one used; earlier ones are left untouched.
void ReadOutput(const char* arg) {
  if (!OutputCreatable(arg)) UsageError("Can't create output file \"", arg, "\"");
  gv_output_request = arg;
  gv_output_name = arg;
}

// Comma-separated ints: 1 to 4 costs, or the 16 scores of the ACGT matrix.
void ReadCosts(const char* opt, const char* arg) {
  int32_t v[16];
  int n = 0;
  const char* p = arg;
  std::string piece;
  for (;;) {
    // Tested before the piece is parsed, so a 17th value is refused before it could be written
    // past the end of v.
    if (n == 16) UsageError(" -\"", opt, "\" has too many arguments");
    const char* comma = std::strchr(p, ',');
    piece.assign(p, comma ? static_cast<size_t>(comma - p) : std::strlen(p));
    // An empty piece has no digit and fails here, so "1,,2" and a trailing comma as in "5," are
    // both refused.
    if (!ParseInt(piece.c_str(), &v[n]))
      OptionError(opt, "\" is not followed by a list of integers");
    ++n;
    if (comma == nullptr) break;
    p = comma + 1;
  }
  // n is at least 1, because the first piece had to parse. Counts from 5 to 15 fit neither form
  // and are refused.
  if (n == 16)
    ComputeScoreMatrix16(v);
  else if (n <= 4)
    ApplyCosts(v, n);
  else
    UsageError(" -\"", opt, "\" has an incorrect number of arguments");
}

// Replaces the seed set with the comma-separated patterns of arg.
void ReadPattern(const char* opt, const char* arg) {
  // One such symbol anywhere in the whole argument is enough to pass; the patterns are not looked
  // at one by one here.
  if (std::strpbrk(arg, "#@1TXx") == nullptr)
    UsageError("pattern \"", arg, "\"  doesn't have any \"#,1\" / \"@,T,X,x\" symbol");
  // List and count are reset together and grow together below, so gp_nb_motifs stays the number of
  // entries in gp_motif. A second -p replaces the first instead of adding to it.
  gp_motif.clear();
  gp_nb_motifs = 0;
  const char* p = arg;
  for (;;) {
    const char* comma = std::strchr(p, ',');
    gp_motif.emplace_back(p, comma ? static_cast<size_t>(comma - p) : std::strlen(p));
    ++gp_nb_motifs;
    if (comma == nullptr) break;
    // Reached only when another pattern follows, so exactly kMaxSeeds patterns are accepted and
    // one more is refused.
    if (gp_nb_motifs == kMaxSeeds) UsageError("pattern \"", opt, "\" has too many seeds");
    p = comma + 1;
  }
  CheckSeedPatterns();
}

void ReadFileName(const char* arg) {
  // Keeps the index below within the two entries of gv_filename.
  if (gv_nb_files == 2) UsageError("Too many files : \"", arg, "\" is the third one ...");
  // "-" is standard input, which can be read only once.
  if (std::strcmp(arg, kStdinName) == 0) {
    // Looking at the first name is enough: with two names already stored, the test above has ended
    // the run.
    if (gv_nb_files == 1 && gv_filename[0] == kStdinName)
      UsageError("file \"", arg, "\" (standard input) given twice: it can be read only once");
    gv_filename[gv_nb_files++] = arg;
    return;
  }
  // A named pipe is only checked for permission: opening and closing it here would take
  // (and lose) what its writer sends, and the real read would then wait for ever.
  struct stat st;
  // stat follows symbolic links, so a link to a pipe is treated as a pipe. When stat itself fails,
  // the fopen branch reports the file.
  if (stat(arg, &st) == 0 && S_ISFIFO(st.st_mode)) {
    if (access(arg, R_OK) != 0) UsageError("Can't open file \"", arg, "\"");
  } else {
    // Opened only to prove that it can be read; what is kept is the name.
    FILE* f = std::fopen(arg, "r");
    if (f == nullptr) UsageError("Can't open file \"", arg, "\"");
    std::fclose(f);
  }
  gv_filename[gv_nb_files++] = arg;
}

// Returns a pointer into the static table, or null when neither spelling of any row matches.
const OptionName* FindOption(const char* arg) {
  for (const OptionName& o : kOptions)
    if (std::strcmp(arg, o.shortname) == 0 || std::strcmp(arg, o.longname) == 0) return &o;
  return nullptr;
}

// A long-only option: its value follows '=' or comes as the next argument.
void ReadExtension(const ExtensionOption& x, const char* inline_value, int argc, char** argv,
                   int& i) {
  // i is the caller's loop index: taking the value from the next argument advances it, or
  // ReadArguments would read that value again as an argument of its own.
  if (x.argument == nullptr) {
    if (inline_value) ExtensionError(x.name, "takes no value");
    x.apply(nullptr);
    return;
  }
  if (inline_value == nullptr) {
    if (i + 1 >= argc) ExtensionError(x.name, "found without argument");
    inline_value = argv[++i];
  }
  x.apply(inline_value);
}

}  // namespace

void UsageError(const char* prefix, const char* subject, const char* suffix) {
  std::fprintf(stderr, "* Error : \" %s%s%s \"\n", prefix, subject, suffix);
  WriteUsage();
  ErrorExit();
}

void ReadArguments(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    // A lone "-" counts as a file name, meaning standard input. An empty argument also goes to
    // ReadFileName, since its first character is not '-'.
    if (arg[0] != '-' || arg[1] == '\0') {
      ReadFileName(arg);
      continue;
    }
    const char* inline_value = nullptr;
    // Extensions are tried first, so a name present in both tables would be taken as an extension.
    if (const ExtensionOption* x = FindExtension(arg, &inline_value)) {
      ReadExtension(*x, inline_value, argc, argv, i);
      continue;
    }
    const OptionName* o = FindOption(arg);
    if (o == nullptr) OptionError(arg, "\" is not a valid argument");
    // Handles the options without a value before one is asked for. PrintUsage and PrintVersion do
    // not return, so their cases need no break; the continue of kLowercase goes on with the next
    // argument of the outer loop.
    switch (o->id) {
      case Opt::kHelp:
        PrintUsage();
      case Opt::kVersion:
        PrintVersion();
      case Opt::kLowercase:
        gp_lowercase = 1;
        continue;
      default:
        break;
    }
    if (i + 1 >= argc) {
      if (o->id == Opt::kOutput) OptionError(arg, "\" found without filename");
      if (o->id == Opt::kPattern) OptionError(arg, "\" found without motif");
      OptionError(arg, "\" found without argument");
    }
    // Taken whatever it looks like, so a value may begin with a minus sign, as in "-G -22,-5".
    const char* next = argv[++i];
    switch (o->id) {
      case Opt::kDisplay:
        gp_display = ReadIntValue(arg, next, 0, 5);
        break;
      case Opt::kReverse:
        gp_reverse = ReadIntValue(arg, next, 0, 2);
        break;
      case Opt::kSort:
        ReadSort(arg, next);
        break;
      case Opt::kOutput:
        ReadOutput(next);
        break;
      case Opt::kTandem:
        gp_tandem = ReadIntValue(arg, next, 0, INT32_MAX);
        break;
      case Opt::kNbO:
        gp_nbO = ReadIntValue(arg, next, 1, INT32_MAX);
        break;
      case Opt::kSelect:
        gp_selected_chunk = ReadIntValue(arg, next, 0, INT32_MAX);
        break;
      case Opt::kMatrix:
        ApplyMatrixPreset(ReadIntValue(arg, next, 0, 4));
        break;
      case Opt::kCosts:
        ReadCosts(arg, next);
        break;
      case Opt::kGaps: {
        int32_t open = 0;
        int32_t extend = 0;
        ReadIntPair(arg, next, -100000, 100000, &open, &extend);
        ApplyGapCosts(open, extend);
        break;
      }
      case Opt::kXdrop:
        gp_xdrop = ReadIntValue(arg, next, 0, 100);
        break;
      case Opt::kEvalue:
        gp_evalue = ReadRealValue(arg, next, 1e-100, 1e10);
        break;
      case Opt::kLambda:
        ReadLambda(arg, next);
        break;
      case Opt::kWindows:
        ReadIntPair(arg, next, 0, INT32_MAX, &gp_win_min, &gp_win_max);
        break;
      case Opt::kWinCoef:
        gp_win_coef = ReadRealValue(arg, next, 0.0, 1e16);
        break;
      case Opt::kPattern:
        ReadPattern(arg, next);
        break;
      case Opt::kHitCriterion:
        gp_hitcriterion = ReadIntValue(arg, next, 1, 2);
        break;
      case Opt::kEntropy:
        gp_entropy = ReadRealValue(arg, next, 0.0, 6.0);
        break;
      case Opt::kTrim:
        gp_trim = ReadRealValue(arg, next, 0.0, 1e100);
        break;
      case Opt::kMutations:
        gp_mutations = ReadIntValue(arg, next, 0, 99);
        break;
      case Opt::kAlpha:
        gp_alpha = ReadIntValue(arg, next, 1, 99);
        break;
      case Opt::kIndels:
        gp_indels = ReadIntValue(arg, next, 0, 100);
        break;
      default:
        break;
    }
  }
  if (gv_nb_files == 0) UsageError("No file found", " ... ", "give at least one file ...");
  // Applied after the loop, so the place of -l among the other options makes no difference.
  if (gp_lowercase == 1) ApplyLowercaseMasking();
}

}  // namespace vrim
