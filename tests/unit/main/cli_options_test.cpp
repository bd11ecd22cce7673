// Command line: every option's acceptance rules, the exact failure messages with the usage
// text, the usage figures, and the values the options leave behind.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "assembly/ma.h"
#include "child_run.h"
#include "main/command_line.h"
#include "main/driver.h"
#include "main/progress.h"
#include "output/display.h"
#include "post/group.h"
#include "post/sort.h"
#include "search/scan.h"
#include "search/tuple.h"
#include "seed/seeds.h"
#include "sequence/codes.h"
#include "sequence/score_matrix.h"
#include "stats/karlin.h"
#include "stats/sensitivity.h"

namespace {

using vrim_test::ChildResult;
using vrim_test::RunInChild;

// VRIM_TEST_DATA has to be a macro that the build defines as a path. The constants below are built
// from kData, so it must stay above them: objects in one source file are initialised in the order
// they are written.
const std::string kData = VRIM_TEST_DATA;
const std::string kFasta = kData + "/lambda_virus.fa";
const std::string kFasta2 = kData + "/pseudocat.fa";
// No file of this name may ever be added to the data directory. The cases use it both to provoke
// the "Can't open file" error and to show that arguments after a stopping point are not opened.
const std::string kMissing = kData + "/no_such_file.fa";

// Returns the whole file byte for byte. A file that can't be opened gives an empty string and no
// error, so a missing reference text shows up as a failed comparison in the tests that use it.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The usage text with the start-up figures: the reference run without argument, minus its
// error line.
std::string DefaultUsage() {
  // The static is filled by the first call and later calls copy it, so the reference files are
  // read once per process. The placeholder line is swapped for extensions.txt together with its
  // newline, so that file has to bring its own line ends.
  static const std::string usage = [] {
    std::string g = ReadFile(kData + "/../e2e/usage_no_argument/stderr");
    const std::string mark = "@EXTENSIONS@\n";
    const size_t at = g.find(mark);
    if (at != std::string::npos)
      g.replace(at, mark.size(), ReadFile(kData + "/../e2e/extensions.txt"));
    // Drops the first line, which is the error line of the reference run. With an empty text, find
    // gives npos, npos + 1 wraps to 0, and the result is an empty string rather than an exception.
    return g.substr(g.find('\n') + 1);
  }();
  return usage;
}

// What -h writes: the usage text and the block of examples.
std::string HelpText() {
  // Only a run that asks for help prints the examples. Tests of failing command lines therefore
  // compare with DefaultUsage and tests of -h with this text.
  return DefaultUsage() + ReadFile(kData + "/../e2e/examples.txt");
}

// DefaultUsage with one line replaced (the line that starts with from, up to its newline).
std::string UsageWith(std::string usage, const std::string& from, const std::string& to) {
  // Takes the first occurrence and does not check that it begins a line, so from needs its leading
  // spaces and enough text to be unique: "ranging between 0 (no filter)" and "ranging between 0.0"
  // part only after the 0.
  const size_t at = usage.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  // EXPECT_NE has already recorded the failure but does not stop the test, and replace would throw
  // on npos. Returning the text unchanged lets the caller go on to its own comparison.
  if (at == std::string::npos) return usage;
  const size_t end = usage.find('\n', at);
  // The newline at end stays in place, so to must not carry one. If the last line has no newline,
  // end is npos and the replacement runs to the end of the text.
  return usage.replace(at, end - at, to);
}

// The blanks inside the outer quotes are part of the message. The inner text "-d" followed by
// kIntOut gives: * Error : " "-d" is followed by an integer outside the range ", then a newline.
std::string ErrorLine(const std::string& inner) {
  return "* Error : \" " + inner + " \"\n";
}

// Writes the parameters an option may set, one "name=value" per line.
void PrintState(const vrim::Options& o) {
  // The accepted cases search this output for pieces of text, so names, order and separators are a
  // contract with them. The blank or newline after a value matters too: "display=5 " can't match
  // display=50, while a piece without it could match a longer number.
  std::printf("display=%d reverse=%d lowercase=%d sort=%d\n", o.gp_display, o.gp_reverse,
              o.gp_lowercase, o.gp_sort);
  std::printf("tandem=%d nbO=%d select=%d xdrop=%d crit=%d\n", o.gp_tandem, o.gp_nbO,
              o.gp_selected_chunk, o.gp_xdrop, o.gp_hitcriterion);
  // %g keeps six significant digits and writes exponents with at least two digits, which is why
  // the cases expect 1e-09 for a given 1e-9 and 1e+16 for 1e16.
  std::printf("evalue=%g lambda=%g K=%g\n", o.gp_evalue, o.gp_lambda_given, o.gp_K_given);
  std::printf("win=%d,%d coef=%g entropy=%g trim=%g\n", o.gp_win_min, o.gp_win_max, o.gp_win_coef,
              o.gp_entropy, o.gp_trim);
  std::printf("mut=%d ind=%d alpha=%d\n", o.gp_mutations, o.gp_indels, o.gp_alpha);
  std::printf("costs=%d,%d,%d,%d gaps=%d,%d matrix=%d custom=%d\n", o.gp_costs[0], o.gp_costs[1],
              o.gp_costs[2], o.gp_costs[3], o.gp_gap_open, o.gp_gap_extend, o.gp_matrix,
              o.gv_custom_matrix);
  std::printf("seeds=");
  // Each seed prints as pattern/weight/span, with a comma before all but the first: the patterns
  // "##,##" give "##/4/2,##/4/2". The order is the one held in the options, so the cases also
  // check how seeds are sorted.
  for (int s = 0; s < o.gp_nb_motifs; ++s)
    std::printf("%s%s/%d/%d", s ? "," : "", o.gp_motif[s].c_str(), o.gp_motif_weight[s],
                o.gp_motif_span[s]);
  std::printf(" spanmin=%d\n", o.gp_motif_span_min);
  std::printf("scout=%s\n", o.gp_scout.c_str());
  std::printf("files=%d", o.gv_nb_files);
  for (int i = 0; i < o.gv_nb_files; ++i) std::printf(" %s", o.gv_filename[i].c_str());
  std::printf("\n");
}

// "vrim" and args as a C argument vector.
struct ArgvWords {
  // words owns the characters and argv points into them, so an object must outlive every use of
  // argv. A copy would be wrong to use, because its pointers would still lead into the strings of
  // the original.
  std::vector<std::string> words;
  std::vector<char*> argv;
  explicit ArgvWords(const std::vector<std::string>& args) : words{"vrim"} {
    words.insert(words.end(), args.begin(), args.end());
    // The pointers are taken only after words is complete. A later insertion could move the
    // strings, and the characters of short ones with them, leaving the pointers dangling.
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
  }
  // Counts the program name but not the closing null pointer, as main's argc does.
  int argc() const { return static_cast<int>(words.size()); }
};

// Runs the start-up state and ReadArguments on args in a child, then prints the state.
ChildResult RunVrim(const std::vector<std::string>& args) {
  // ReadArguments may end the process, which is why it runs in a child. When it does, PrintState
  // is not reached, so the standard output of a failed command line holds no state and can be
  // compared with an empty string.
  return RunInChild([&] {
    ArgvWords a(args);
    vrim::Options o;
    vrim::ComputeScoreMatrix(o);
    vrim::ReadArguments(a.argc(), a.argv.data(), o);
    PrintState(o);
  });
}

// The whole run on args in a child.
ChildResult RunWhole(const std::vector<std::string>& args) {
  // Returning from the body would count as status 0 whatever VrimMain returned, so its result is
  // passed to std::exit. That call also flushes the stdio streams before the child ends.
  return RunInChild([&] {
    ArgvWords a(args);
    std::exit(vrim::VrimMain(a.argc(), a.argv.data()));
  });
}

// args leaves out the program name, which ArgvWords adds.
struct FailCase {
  std::vector<std::string> args;
  std::string error;  // the text between `* Error : " ` and ` "`
};

// Holds no state; it only ties the parameter type to the TEST_P body and to the list of cases.
class CommandLineFailure : public testing::TestWithParam<FailCase> {};

TEST_P(CommandLineFailure, PrintsErrorAndUsageThenExits1) {
  const FailCase& c = GetParam();
  // The whole error stream is compared, usage text included. A case belongs in this suite only if
  // nothing read before the failing argument changes a figure shown in the usage; otherwise the
  // expected text has to be adapted, as in UsageAfterFailureShowsEarlierFigures.
  const ChildResult r = RunVrim(c.args);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, ErrorLine(c.error) + DefaultUsage());
}

// These tails begin with the quote that closes the option name, so that a case writes only the
// opening quote and the option as typed, short or long.
const std::string kIntOut = "\" is followed by an integer outside the range";
// Used for text that holds no number and for values that don't fit an int, such as 2147483648, one
// more than the largest. A number that fits but breaks the option's own limits gets kIntOut
// instead.
const std::string kIntBad = "\" is not followed by an integer or by an integer outside the range";
const std::string kIntsOut = "\" is followed by integers outside the range";
// The two blanks before "outside" are part of the expected message. For the pairs of -G and -W
// this text also covers a number too large for an int, unlike the single-integer options.
const std::string kPairOut = "\" is followed by integers  outside the range";
// Text without a number also ends here for -E: "abc" is read as 0, which -E refuses as out of
// range. The same "abc" is accepted by -w, where 0 is allowed.
const std::string kRealOut = "\" is followed by a double outside the range";
// The -E cases get this message for numbers a double can't represent: 1e400 is too large and
// 1e-400 too small.
const std::string kRealBad = "\" is not followed by a double";

// Puts an existing file in front of the options, so that a case can't fail for lack of a file and
// the option under test decides the result. opts is a copy, so the insertion leaves the caller's
// list alone.
std::vector<std::string> F(std::vector<std::string> opts) {
  opts.insert(opts.begin(), kFasta);
  return opts;
}

// Both ends are included and sep goes only between numbers: Seq(1, 4, ",") is "1,2,3,4". A from
// above to gives an empty string.
std::string Seq(int from, int to, const std::string& sep) {
  std::string s;
  for (int i = from; i <= to; ++i) s += (i > from ? sep : "") + std::to_string(i);
  return s;
}

// This option is read more strictly than the older integer options: "2x", " 4" and an empty value
// are refused, whereas -d takes "3x" as 3 and "  +4" as 4. One message covers malformed and
// out-of-range values alike.
const std::string kThreadsBad = "\"--threads\" must be a whole number from 1 to 256";
const std::string kXdropBad = "\"--extend-xdrop\" must be a whole number from 0 to 100000";

// Several numbers sit just past a limit or would wrap into range: 4294967297 is 2^32 + 1, which
// cut to 32 bits is 1, a valid -d, so the overflow itself has to be noticed. For -s, 90 and -1 get
// the one-integer range message, while 9, 29 and 79 get the plural one for their last digit. -C
// takes 1 to 4 values or 16, so 5 and 15 are an incorrect number and 17 is too many.
INSTANTIATE_TEST_SUITE_P(
    Options, CommandLineFailure,
    testing::Values(
        FailCase{{}, "No file found ... give at least one file ..."},
        FailCase{F({"--preset", "genomes"}), "\"--preset\" must be genome, sensitive or fast"},
        FailCase{F({"--preset=Fast"}), "\"--preset\" must be genome, sensitive or fast"},
        FailCase{F({"--preset"}), "\"--preset\" found without argument"},
        FailCase{F({"--extend-xdrop", "-1"}), kXdropBad},
        FailCase{F({"--scout", ""}), "\"--scout\" needs a seed pattern"},
        FailCase{F({"--scout", "--"}),
                 "pattern \"--\"  doesn't have any \"#,1\" / \"@,T,X,x\" symbol"},
        FailCase{F({"--scout"}), "\"--scout\" found without argument"},
        FailCase{F({"--extend-xdrop=1x"}), kXdropBad}, FailCase{F({"-d", "7"}), "\"-d" + kIntOut},
        FailCase{F({"-d", "6"}), "\"-d" + kIntOut}, FailCase{F({"-d", "-1"}), "\"-d" + kIntOut},
        FailCase{F({"--display", "6"}), "\"--display" + kIntOut},
        FailCase{F({"-d", "x"}), "\"-d" + kIntBad}, FailCase{F({"-d", ""}), "\"-d" + kIntBad},
        FailCase{F({"-d", "+"}), "\"-d" + kIntBad},
        FailCase{F({"-d", "4294967297"}), "\"-d" + kIntBad},
        FailCase{F({"-T", "2147483648"}), "\"-T" + kIntBad},
        FailCase{F({"-r", "3"}), "\"-r" + kIntOut}, FailCase{F({"-s", "29"}), "\"-s" + kIntsOut},
        FailCase{F({"-s", "79"}), "\"-s" + kIntsOut}, FailCase{F({"-s", "9"}), "\"-s" + kIntsOut},
        FailCase{F({"-s", "90"}), "\"-s" + kIntOut}, FailCase{F({"-s", "-1"}), "\"-s" + kIntOut},
        FailCase{F({"-c", "0"}), "\"-c" + kIntOut}, FailCase{F({"-c", "3"}), "\"-c" + kIntOut},
        FailCase{F({"-a", "0"}), "\"-a" + kIntOut}, FailCase{F({"-a", "100"}), "\"-a" + kIntOut},
        FailCase{F({"-m", "100"}), "\"-m" + kIntOut}, FailCase{F({"-i", "101"}), "\"-i" + kIntOut},
        FailCase{F({"-X", "101"}), "\"-X" + kIntOut}, FailCase{F({"-M", "5"}), "\"-M" + kIntOut},
        FailCase{F({"-O", "0"}), "\"-O" + kIntOut}, FailCase{F({"-S", "-1"}), "\"-S" + kIntOut},
        FailCase{F({"-T", "-1"}), "\"-T" + kIntOut}, FailCase{F({"-E", "0"}), "\"-E" + kRealOut},
        FailCase{F({"-E", "abc"}), "\"-E" + kRealOut},
        FailCase{F({"-E", "1e11"}), "\"-E" + kRealOut},
        FailCase{F({"-E", "nan"}), "\"-E" + kRealOut},
        FailCase{F({"-E", "1e400"}), "\"-E" + kRealBad},
        FailCase{F({"-E", "1e-400"}), "\"-E" + kRealBad},
        FailCase{F({"-e", "6.01"}), "\"-e" + kRealOut},
        FailCase{F({"-e", "-0.1"}), "\"-e" + kRealOut},
        FailCase{F({"-t", "inf"}), "\"-t" + kRealOut},
        FailCase{F({"-w", "1e17"}), "\"-w" + kRealOut},
        FailCase{F({"-w", "NaN"}), "\"-w" + kRealOut},
        FailCase{F({"-L", "0.5,0"}), "\"-L" + kIntsOut},
        FailCase{F({"-L", "nan,0.5"}), "\"-L" + kIntsOut},
        FailCase{F({"-L", "0.5,2e9"}), "\"-L" + kIntsOut},
        FailCase{F({"-L", "0.5"}), "\"-L\" is not followed by an <real>,<real>"},
        FailCase{F({"-L", "x,1"}), "\"-L\" is not followed by an <real>,<real>"},
        FailCase{F({"-G", "100001,1"}), "\"-G" + kPairOut},
        FailCase{F({"-G", "1,-100001"}), "\"-G" + kPairOut},
        FailCase{F({"-G", "4294967297,1"}), "\"-G" + kPairOut},
        FailCase{F({"-G", "1"}), "\"-G\" is not followed by an <int>,<int>"},
        FailCase{F({"-G", "1;2"}), "\"-G\" is not followed by an <int>,<int>"},
        FailCase{F({"-W", "-1,5"}), "\"-W" + kPairOut},
        FailCase{F({"-W", "1,2147483648"}), "\"-W" + kPairOut},
        FailCase{F({"-W", "a,5"}), "\"-W\" is not followed by an <int>,<int>"},
        FailCase{F({"-C", "1,2,3,4,5"}), " -\"-C\" has an incorrect number of arguments"},
        FailCase{F({"-C", Seq(1, 15, ",")}), " -\"-C\" has an incorrect number of arguments"},
        FailCase{F({"-C", Seq(1, 17, ",")}), " -\"-C\" has too many arguments"},
        // The 17th piece is never read: too many wins over its being no number.
        FailCase{F({"-C", Seq(1, 16, ",") + ",x"}), " -\"-C\" has too many arguments"},
        FailCase{F({"-C", "1,,2"}), "\"-C\" is not followed by a list of integers"},
        FailCase{F({"-C", ""}), "\"-C\" is not followed by a list of integers"},
        FailCase{F({"-C", "1,"}), "\"-C\" is not followed by a list of integers"},
        FailCase{F({"-C", "1,2147483648"}), "\"-C\" is not followed by a list of integers"},
        FailCase{F({"--Costs", "1,2,3,4,5"}), " -\"--Costs\" has an incorrect number of arguments"},
        FailCase{F({"-p", "--"}), "pattern \"--\"  doesn't have any \"#,1\" / \"@,T,X,x\" symbol"},
        FailCase{F({"-p", ""}), "pattern \"\"  doesn't have any \"#,1\" / \"@,T,X,x\" symbol"},
        FailCase{F({"-d"}), "\"-d\" found without argument"},
        FailCase{F({"-C"}), "\"-C\" found without argument"},
        FailCase{F({"-o"}), "\"-o\" found without filename"},
        FailCase{F({"--output"}), "\"--output\" found without filename"},
        FailCase{F({"-p"}), "\"-p\" found without motif"},
        FailCase{F({"-q"}), "\"-q\" is not a valid argument"},
        // "-" is standard input (a file name), which can be read only once.
        FailCase{{"-", "-"}, "file \"-\" (standard input) given twice: it can be read only once"},
        FailCase{{"-", kFasta, "-"}, "Too many files : \"-\" is the third one ..."},
        FailCase{F({"--names", "short"}), "\"--names\" is not followed by word or full"},
        FailCase{F({"--names"}), "\"--names\" found without argument"},
        FailCase{F({"--threads", "0"}), kThreadsBad},
        FailCase{F({"--threads", "257"}), kThreadsBad},
        FailCase{F({"--threads", "-2"}), kThreadsBad},
        FailCase{F({"--threads", "2x"}), kThreadsBad}, FailCase{F({"--threads", ""}), kThreadsBad},
        FailCase{F({"--threads= 4"}), kThreadsBad},
        FailCase{F({"--threads=99999999999"}), kThreadsBad},
        FailCase{F({"--threads"}), "\"--threads\" found without argument"},
        FailCase{F({"--displa", "1"}), "\"--displa\" is not a valid argument"},
        FailCase{F({"-D", "1"}), "\"-D\" is not a valid argument"},
        FailCase{{kFasta, kFasta2, kMissing},
                 "Too many files : \"" + kMissing + "\" is the third one ..."},
        FailCase{{kMissing}, "Can't open file \"" + kMissing + "\""},
        FailCase{{kFasta, kMissing, "-d", "7"}, "Can't open file \"" + kMissing + "\""},
        FailCase{{"-o", "/nonexistent_dir/out.txt", kFasta},
                 "Can't create output file \"/nonexistent_dir/out.txt\""},
        // The first failure wins: -h after it is never read.
        FailCase{F({"-d", "7", "-h"}), "\"-d" + kIntOut},
        FailCase{{"-d", "2"}, "No file found ... give at least one file ..."}));

// Asked for, the usage and version texts are the program's output (`vrim -h | grep`);
// only usage errors write the usage text on the error stream.
TEST(CommandLine, HelpPrintsUsageOnStandardOutputAndExits0) {
  // Equality with the whole text also shows that the run ended inside ReadArguments, since
  // PrintState would have added its lines to the output.
  for (const char* h : {"-h", "--help"}) {
    const ChildResult r = RunVrim({h});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, HelpText());
    EXPECT_EQ(r.err, "");
  }
}

// Each thing after --help would fail by itself, -d 7 by its range and kMissing because it can't be
// opened. Status 0 therefore shows that neither was looked at.
TEST(CommandLine, HelpStopsReading) {
  const ChildResult r = RunVrim({"--help", "-d", "7", kMissing});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, HelpText());
}

TEST(CommandLine, VersionLineOnStandardOutputExits0) {
  for (const char* v : {"-v", "--version"}) {
    // The out-of-range -d 7 would give status 1 if reading went on after the version option.
    const ChildResult r = RunVrim({v, "-d", "7"});
    EXPECT_EQ(r.status, 0);
    // The line is joined from adjacent literals at compile time, so VRIM_VERSION must be defined
    // as a string literal.
    EXPECT_EQ(r.out, "version " VRIM_VERSION "\n");
    EXPECT_EQ(r.err, "");
  }
}

// Arguments are handled from left to right, so the usage shows the 30 stored just before -h. No
// file is given either: -h ends the run before the check for a missing file.
TEST(CommandLine, UsageShowsFiguresSetBeforeHelp) {
  const ChildResult r = RunVrim({"-X", "30", "-h"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, UsageWith(HelpText(), "      -X <int>",
                             "      -X <int>  Xdrop threshold score (default 30)"));
}

// The counterpart for a failing option. The text starts from DefaultUsage because an error prints
// no examples.
TEST(CommandLine, UsageAfterFailureShowsEarlierFigures) {
  const ChildResult r = RunVrim({"-X", "30", "-d", "7"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, ErrorLine("\"-d" + kIntOut) +
                       UsageWith(DefaultUsage(), "      -X <int>",
                                 "      -X <int>  Xdrop threshold score (default 30)"));
}

// Sets many figures at once with values unlike their defaults and puts -h last, since only options
// read before it can show. The expected text is the help text with one line exchanged per figure.
TEST(CommandLine, UsageFigureFormats) {
  const ChildResult r = RunVrim({"-E", "1e-5", "-e", "3",     "-t", "0.5", "-O", "5",      "-S",
                                 "2",  "-T",   "3",  "-c",    "1",  "-a",  "7",  "-i",     "9",
                                 "-m", "11",   "-W", "10,20", "-w", "2.5", "-p", "#@#,##", "-h"});
  std::string u = HelpText();
  u = UsageWith(u, "      -E <int>", "      -E <int>  E-value threshold (default 1e-05)");
  // The figure stands on a continuation line of the option's description, so that line is the key
  // and not the one with "-e". The given 3 is shown with two decimals, as 3.00, whereas 1e-5 for
  // -E becomes 1e-05.
  u = UsageWith(u, "                ranging between 0 (no filter)",
                "                ranging between 0 (no filter) and 6 (default 3.00)");
  u = UsageWith(u, "      -O <int>",
                "      -O <int> memory limit of the number of ungapped alignments (default 5)");
  u = UsageWith(u, "      -S <int>",
                "      -S <int> Select sequence from the first multi-fasta file (default 2)");
  u = UsageWith(u, "               valid for single",
                "               valid for single sequence comparison only (default 3 bp)");
  // The seeds were given as "#@#,##" but appear by rising span: ## with span 2 comes before #@#
  // with span 3.
  u = UsageWith(u, "                 (default  ", "                 (default  \"##,#@#\")");
  u = UsageWith(u, "      -c <int>",
                "      -c <int> seed hit Criterion : 1 or 2 seeds to consider a hit (default 1)");
  u = UsageWith(u, "                ranging between 0.0",
                "                ranging between 0.0 (no trim) and +inf (default 0.5)");
  u = UsageWith(u, "      -a <int>", "      -a <int> statistical tolerance Alpha (%) (default 7%)");
  u = UsageWith(u, "      -i <int>", "      -i <int> Indel rate (%)                  (default 9%)");
  u = UsageWith(u, "      -m <int>",
                "      -m <int> Mutation rate (%)               (default 11%)");
  u = UsageWith(u, "                     alignments",
                "                     alignments (default <10,20>)");
  // The key includes the old figure on purpose. Leading blanks plus "alignments" also occur inside
  // the deeper-indented line exchanged just above, and the search is not tied to the start of a
  // line.
  u = UsageWith(u, "                alignments (default 16)",
                "                alignments (default 2.5)");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, u);
}

// The text holds 33 seeds, the first "#" and 32 more, one above the limit that
// ThirtyTwoSeedsAreAccepted tests. The 33rd fails after 32 were stored, so the usage lists those
// 32 as the default.
TEST(CommandLine, TooManySeedsShowsTheSeedsStoredSoFar) {
  std::string text = "#";
  for (int i = 1; i < 33; ++i) text += ",#";
  const ChildResult r = RunVrim(F({"-p", text}));
  std::string stored = "#";
  for (int i = 1; i < 32; ++i) stored += ",#";
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, ErrorLine("pattern \"-p\" has too many seeds") +
                       UsageWith(DefaultUsage(), "                 (default  ",
                                 "                 (default  \"" + stored + "\")"));
}

// One run prints many values, and a case names only the piece it is about. Two cases with the same
// args can check separate lines of the output.
struct OkCase {
  std::vector<std::string> args;
  std::string expect;  // a piece of the printed state
};

// Like CommandLineFailure, without state of its own.
class CommandLineAccepted : public testing::TestWithParam<OkCase> {};

TEST_P(CommandLineAccepted, SetsTheParameter) {
  const OkCase& c = GetParam();
  const ChildResult r = RunVrim(c.args);
  EXPECT_EQ(r.status, 0) << r.err;
  // The error stream must be empty, so an option value that is accepted with a warning can't be a
  // case here; the warning tests below cover those.
  EXPECT_EQ(r.err, "");
  EXPECT_NE(r.out.find(c.expect), std::string::npos) << r.out;
}

// Missing -C values are filled in: "2" gives 2,-2,-2,-2, the negated match cost, and "3,-1,-2"
// gives 3,-1,-2,-1, where the fourth repeats the second. -M replaces costs and gaps set earlier,
// so "-M 1 -C 2 -M 2" ends with 3,-3,-2,-3. Seeds are sorted by span and spanmin is the smallest:
// "###-#,##" puts ## with span 2 first, and ###-# has weight 4 * 2 = 8 and span 5.
INSTANTIATE_TEST_SUITE_P(
    Options, CommandLineAccepted,
    testing::Values(
        OkCase{{kFasta}, "display=1 reverse=2 lowercase=0 sort=70"},
        OkCase{{kFasta}, "costs=5,-4,-3,-4 gaps=-16,-4 matrix=3 custom=0"},
        OkCase{{kFasta}, "seeds=###-#@-##@##/18/12,###--#-#--#-###/18/15 spanmin=12"},
        OkCase{{kFasta}, "files=1 " + kFasta + "\n"},
        OkCase{{"-d", "2", kFasta, "-r", "0", kFasta2}, "files=2 " + kFasta + " " + kFasta2},
        OkCase{F({"-d", "5"}), "display=5 "}, OkCase{F({"-d", "3x"}), "display=3 "},
        OkCase{F({"-d", "  +4"}), "display=4 "}, OkCase{F({"--display", "0"}), "display=0 "},
        OkCase{F({"--reverse", "1"}), "reverse=1 "}, OkCase{F({"-l"}), "lowercase=1 "},
        OkCase{F({"--lowercase"}), "lowercase=1 "}, OkCase{F({"-T", "0"}), "tandem=0 "},
        OkCase{F({"--Tandems", "7"}), "tandem=7 "}, OkCase{F({"--nbO", "1"}), "nbO=1 "},
        OkCase{F({"--nbs", "3"}), "select=3 "}, OkCase{F({"--Xdrop", "100"}), "xdrop=100 "},
        OkCase{F({"--hitcriterion", "1"}), "crit=1\n"}, OkCase{F({"-m", "99"}), "mut=99 "},
        OkCase{F({"--mutations", "0"}), "mut=0 "}, OkCase{F({"-i", "100"}), "ind=100 "},
        OkCase{F({"--indels", "0"}), "ind=0 "}, OkCase{F({"--alpha", "99"}), "alpha=99\n"},
        OkCase{F({"-E", "1e-100"}), "evalue=1e-100 "},
        OkCase{F({"--Expectation", "0x1p-3"}), "evalue=0.125 "}, OkCase{F({"-w", "0"}), "coef=0 "},
        OkCase{F({"-w", "abc"}), "coef=0 "}, OkCase{F({"--window", "1e16"}), "coef=1e+16 "},
        OkCase{F({"-e", "6"}), "entropy=6 "}, OkCase{F({"--entropy", "0"}), "entropy=0 "},
        OkCase{F({"-t", "0"}), "trim=0\n"}, OkCase{F({"--trim", "1e100"}), "trim=1e+100\n"},
        OkCase{F({"-L", "0.5,0.25"}), "lambda=0.5 K=0.25\n"},
        OkCase{F({"--Lambda", "1e-9,1e9"}), "lambda=1e-09 K=1e+09\n"},
        OkCase{F({"-W", "0,2147483647"}), "win=0,2147483647 "},
        OkCase{F({"--Windows", " 5,6x"}), "win=5,6 "},
        OkCase{F({"-G", "-100000,-100000"}), "gaps=-100000,-100000 "},
        OkCase{F({"--Gaps", "-10,-1"}), "gaps=-10,-1 "},
        OkCase{F({"-M", "0"}), "costs=1,-3,-2,-3 gaps=-8,-2 matrix=0 custom=0"},
        OkCase{F({"--Matrix", "4"}), "costs=5,-4,-2,-4 gaps=-16,-4 matrix=4"},
        OkCase{F({"-C", "2"}), "costs=2,-2,-2,-2 "},
        OkCase{F({"-C", "1x,-2"}), "costs=1,-2,-2,-2 "},
        OkCase{F({"-C", "3,-1,-2"}), "costs=3,-1,-2,-1 "},
        OkCase{F({"--Costs", "3,-1,-2,-5"}), "costs=3,-1,-2,-5 "},
        OkCase{F({"-C", Seq(1, 16, ",")}), "costs=1,2,3,4 gaps=-16,-4 matrix=3 custom=1"},
        OkCase{F({"-M", "1", "-C", "2", "-M", "2"}), "costs=3,-3,-2,-3 gaps=-16,-4 matrix=2"},
        OkCase{F({"-p", "##,##"}), "seeds=##/4/2,##/4/2 spanmin=2"},
        OkCase{F({"--pattern", "1T1"}), "seeds=#@#/5/3 spanmin=3"},
        OkCase{F({"-p", "###-#,##"}), "seeds=##/4/2,###-#/8/5 spanmin=2"},
        OkCase{F({"-p", "#", "-p", "##,#"}), "seeds=#/2/1,##/4/2 spanmin=1"},
        // A preset's options come first: the command line's, before or after it, win.
        OkCase{F({"--preset", "genome"}), "lowercase=1 "},
        OkCase{F({"--preset=genome"}), "seeds=###-#@-##@##-###/24/16 spanmin=16"},
        OkCase{F({"-p", "##,##", "--preset", "genome"}), "seeds=##/4/2,##/4/2 spanmin=2"},
        OkCase{F({"--preset", "genome", "-p", "#"}), "seeds=#/2/1 spanmin=1"},
        // Weights and spans counted by hand: 2 bits a '#', 1 an '@'; spans sorted, ties kept.
        OkCase{F({"--preset", "sensitive"}),
               "seeds=###-#@-##@##/18/12,###--#-#--#-###/18/15,#@#--##--#-##@#/18/15,"
               "##-#-#@#-##@-##/20/15 spanmin=12"},
        OkCase{F({"--preset", "sensitive"}), "mut=25 ind=8 alpha=5\ncosts=5,-4,-3,-4 gaps=-22,-5 "},
        OkCase{F({"-G", "-16,-4", "--preset", "sensitive"}), "gaps=-16,-4 "},
        // The fast preset keeps the default seeds and -m, and adds the scout search.
        OkCase{F({"--preset", "fast"}), "mut=25 ind=8 "},
        OkCase{F({"--preset", "fast"}),
               "seeds=###-#@-##@##/18/12,###--#-#--#-###/18/15 spanmin=12\n"
               "scout=###-#@-##@##-##\n"},
        OkCase{F({"--preset=fast", "-m", "30"}), "mut=30 "},
        OkCase{F({"--preset=fast", "--scout", "##-##"}), "scout=##-##\n"},
        OkCase{F({"--scout=#@#-#", "-p", "##"}), "seeds=##/4/2 spanmin=2\nscout=#@#-#\n"},
        OkCase{F({}), "spanmin=12\nscout=\n"},
        OkCase{F({"--preset", "genome", "--preset", "fast"}), "lowercase=0 "}));

TEST(CommandLine, SortValuesWithoutNineAreAccepted) {
  for (const char* v : {"0", "8", "10", "78", "88", "70", "18"}) {
    const ChildResult r = RunVrim(F({"-s", v}));
    EXPECT_EQ(r.status, 0) << v << r.err;
    EXPECT_EQ(r.err, "") << v;
  }
  // PrintState doesn't show the sort rule, so this child calls ReadArguments itself and then
  // MakeSortRule. The keys are only compared here, not called.
  const vrim_test::ChildResult r = RunInChild([] {
    std::string args[] = {"vrim", kFasta, "-s", "43"};
    char* argv[] = {args[0].data(), args[1].data(), args[2].data(), args[3].data(), nullptr};
    vrim::Options o;
    vrim::ReadArguments(4, argv, o);
    const vrim::SortRule rule = vrim::MakeSortRule(o, nullptr, nullptr);
    std::printf("%d %d %d %d", o.gp_sort, o.gp_sort_rule,
                rule.gp_sort_key == vrim::key_entropy_score,
                rule.gp_chunk_key == vrim::key_first_chunk);
  });
  // 43 is kept whole in gp_sort and its tens digit 4 in gp_sort_rule; the two 1s say that the rule
  // holds key_entropy_score and key_first_chunk.
  EXPECT_EQ(r.out, "43 4 1 1");
  // Reading stops at the first non-digit, so 78x reads as 78 and 79x as 79 (which fails).
  EXPECT_EQ(RunVrim(F({"-s", "78x"})).status, 0);
  // The message repeats the option as it was typed, here the long form.
  EXPECT_EQ(RunVrim(F({"--sort", "79x"})).err, ErrorLine("\"--sort" + kIntsOut) + DefaultUsage());
}

// The accepted side of the limit: "#" and 31 more make 32 seeds.
// TooManySeedsShowsTheSeedsStoredSoFar tests 33.
TEST(CommandLine, ThirtyTwoSeedsAreAccepted) {
  std::string text = "#";
  for (int i = 1; i < 32; ++i) text += ",#";
  const ChildResult r = RunVrim(F({"-p", text}));
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("seeds=#/2/1,"), std::string::npos);
}

TEST(CommandLine, EmptySeedPiecesBecomeSeeds) {
  // The empty pieces have span 0; each piece's ends are checked, an empty one has none.
  const ChildResult r = RunVrim(F({"-p", "#,,##"}));
  // The pieces "#", "" and "##" have spans 1, 0 and 2, so sorting moves the empty one to the
  // front, with weight 0, and it brings the smallest span down to 0.
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("seeds=/0/0,#/2/1,##/4/2 spanmin=0"), std::string::npos) << r.out;
}

// The warning belongs to reading -G and appears in either order, but the gap costs are those of
// the option read last: -10,-1 when -G follows, -16,-4 when -M 2 follows and overwrites them.
TEST(CommandLine, GapWarningFollowsOptionOrder) {
  const std::string warn = "* Warning : \"gaps costs are converted into negative values\" \n";
  ChildResult r = RunVrim(F({"-M", "2", "-G", "10,1"}));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, warn);
  EXPECT_NE(r.out.find("gaps=-10,-1 matrix=2"), std::string::npos);
  r = RunVrim(F({"-G", "10,1", "-M", "2"}));
  EXPECT_EQ(r.err, warn);
  EXPECT_NE(r.out.find("gaps=-16,-4 matrix=2"), std::string::npos);
  // One positive value is enough for the warning. 100000 is on the limit and is negated, while -1
  // is already negative and stays.
  r = RunVrim(F({"-G", "100000,-1"}));
  EXPECT_EQ(r.err, warn);
  EXPECT_NE(r.out.find("gaps=-100000,-1 "), std::string::npos);
}

TEST(CommandLine, CostWarnings) {
  // The match cost -3 becomes 3, and the three missing costs are filled with its negative.
  ChildResult r = RunVrim(F({"-C", "-3"}));
  EXPECT_EQ(r.err, "* Warning : \"match costs are converted into positive value\" \n");
  EXPECT_NE(r.out.find("costs=3,-3,-3,-3 "), std::string::npos);
  // Here the mismatch cost has the wrong sign: 3 becomes -3 and is repeated for the two costs not
  // given, while the match cost 4 stays.
  r = RunVrim(F({"-C", "4,3"}));
  EXPECT_EQ(r.err,
            "* Warning : \"mismatch costs (transition/transversion/other) are converted into "
            "negative values\" \n");
  EXPECT_NE(r.out.find("costs=4,-3,-3,-3 "), std::string::npos);
}

TEST(CommandLine, CostSignCheckSeesEarlierCosts) {
  // After the 16-value form the costs hold 1,2,3,4: the positive mismatch values left there
  // make a later one-value -C warn, although its own filling would be negative anyway.
  const ChildResult r = RunVrim(F({"-C", Seq(1, 16, ","), "-C", "2"}));
  EXPECT_EQ(r.status, 0);
  // A single warning is expected for the whole run, so the 16-value form must give none itself,
  // though it leaves positive mismatch costs behind.
  EXPECT_EQ(r.err,
            "* Warning : \"mismatch costs (transition/transversion/other) are converted into "
            "negative values\" \n");
  // The second -C also takes back the custom matrix: custom is 0 again.
  EXPECT_NE(r.out.find("costs=2,-2,-2,-2 gaps=-16,-4 matrix=3 custom=0"), std::string::npos);
}

TEST(CommandLine, OutputGivenTwiceUsesTheLastAndLeavesTheFirst) {
  // mkdtemp writes the final name over the X's, so this has to be a writable array and not a
  // pointer to a literal.
  char dir[] = "/tmp/vrim_cli_XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string a = std::string(dir) + "/a.txt";
  const std::string b = std::string(dir) + "/b.txt";
  {
    // The first output file gets known contents beforehand. If the run opened it for writing, even
    // without printing to it, the old text would be gone and the comparison below would fail.
    std::FILE* f = std::fopen(a.c_str(), "w");
    std::fputs("older\n", f);
    std::fclose(f);
  }
  // RunWhole is needed here, because the test looks at what the complete run writes to the file
  // and not at the parsed options.
  const ChildResult r = RunWhole({"-d", "2", "-o", a, kFasta, "--output", b});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(ReadFile(a), "older\n");
  EXPECT_EQ(ReadFile(b).substr(0, 9), "# Fields:");
  // rmdir removes only an empty directory, so the files go first. The checks above are EXPECTs,
  // which don't leave the test, so this cleanup also runs after a failed one.
  std::remove(a.c_str());
  std::remove(b.c_str());
  rmdir(dir);
}

TEST(CommandLine, OutputValueMayStartWithDash) {
  char dir[] = "/tmp/vrim_cli_XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string name = std::string(dir) + "/-d";
  // "-o -d" takes "-d" as the file name; the failing -d 7 comes before the file is made, so
  // a failed command line leaves nothing behind.
  const ChildResult r = RunVrim({"-o", name, kFasta, "-d", "7"});
  EXPECT_EQ(r.status, 1);
  // Only the first line is compared, up to and including its newline; the usage text after it is
  // covered by other tests.
  EXPECT_EQ(r.err.substr(0, r.err.find('\n') + 1), ErrorLine("\"-d" + kIntOut));
  // access returns 0 when the file exists, so any other value means that the failed run created
  // none.
  EXPECT_NE(access(name.c_str(), F_OK), 0);
  // The same name with a valid -d now gives a file, which shows that its absence before came from
  // the failed option and not from a name that can't be used.
  const ChildResult ok = RunWhole({"-o", name, kFasta, "-d", "2"});
  EXPECT_EQ(ok.status, 0);
  EXPECT_EQ(ReadFile(name).substr(0, 9), "# Fields:");
  std::remove(name.c_str());
  rmdir(dir);
}

// The masking is a separate step after ReadArguments, driven by the stored gp_lowercase. The child
// calls both, because RunVrim doesn't show the table.
TEST(CommandLine, LowercaseMaskingAfterTheLastArgument) {
  const ChildResult r = RunInChild([&] {
    std::string args[] = {"vrim", kFasta, "-l"};
    char* argv[] = {args[0].data(), args[1].data(), args[2].data(), nullptr};
    vrim::Options o;
    vrim::ReadArguments(3, argv, o);
    // The table is not set beforehand, so ApplyLowercaseMasking has to write all 32 entries for
    // the printed digits to be dependable.
    uint8_t nokey[32];
    vrim::ApplyLowercaseMasking(o.gp_lowercase, nokey);
    for (int c = 0; c < 32; ++c) std::printf("%d", nokey[c]);
  });
  EXPECT_EQ(r.status, 0);
  // One digit per code, 0 to 15 and then 16 to 31. The first half is the same as without -l: 1 for
  // code 6 and for 8 to 15. With -l the whole second half is 1.
  EXPECT_EQ(r.out,
            "0000001011111111"
            "1111111111111111");
}

TEST(CommandLine, NoMaskingWithoutL) {
  const ChildResult r = RunInChild([&] {
    std::string args[] = {"vrim", kFasta};
    char* argv[] = {args[0].data(), args[1].data(), nullptr};
    vrim::Options o;
    vrim::ReadArguments(2, argv, o);
    uint8_t nokey[32];
    vrim::ApplyLowercaseMasking(o.gp_lowercase, nokey);
    for (int c = 0; c < 32; ++c) std::printf("%d", nokey[c]);
  });
  // The second half repeats the first, so -l makes a difference only for codes 16 to 21 and 23.
  EXPECT_EQ(r.out,
            "0000001011111111"
            "0000001011111111");
}

}  // namespace
