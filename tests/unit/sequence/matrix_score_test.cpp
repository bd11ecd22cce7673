// Score matrix builds: the cost form, the 16-value form, presets, gap costs, warnings.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <string>

#include "base/messages.h"
#include "child_run.h"
#include "sequence/codes.h"
#include "sequence/score_matrix.h"

namespace {

using vrim_test::ChildResult;
using vrim_test::RunInChild;

// The cast matters where plain char is signed: a byte above 127 would otherwise index before the
// start of the table.
int Code(char c) {
  return vrim::kByteToCode[static_cast<unsigned char>(c)];
}
// Row is x and column is y. The order matters, because the 16-value form can give S(x, y) and S(y,
// x) different scores.
int32_t S(const vrim::Options& o, char x, char y) {
  return o.gv_score_matrix_given[Code(x)][Code(y)];
}

const std::string kMatchWarn = "* Warning : \"match costs are converted into positive value\" \n";
const std::string kMismatchWarn =
    "* Warning : \"mismatch costs (transition/transversion/other) are converted into negative "
    "values\" \n";

// Runs body in a child after the start-up build; prints the four costs, absmax and custom.
ChildResult AfterStartup(void (*body)(vrim::Options&)) {
  // The build runs in a child so that its stdout and stderr can be compared as whole strings. The
  // body is a plain function pointer, so the lambdas passed in cannot capture anything.
  return RunInChild([body] {
    vrim::Options o;
    // This first build leaves absmax at 5, which is why tests with smaller costs still expect
    // absmax=5.
    vrim::ComputeScoreMatrix(o);
    body(o);
    std::printf("%d,%d,%d,%d absmax=%d custom=%d", o.gp_costs[0], o.gp_costs[1], o.gp_costs[2],
                o.gp_costs[3], o.gv_score_absmax, o.gv_custom_matrix);
  });
}

TEST(ScoreMatrix, DefaultBuild) {
  const ChildResult r = RunInChild([] {
    vrim::Options o;
    vrim::ComputeScoreMatrix(o);
    // U is expected to score as T in either case (UT=5, uA=-4). R gets -3 against both a and G and
    // 5 against itself, whereas K against k and N against N get -4, so equal ambiguity letters do
    // not always count as a match.
    const char* pairs[] = {"AA", "cC", "gg", "TT", "AG", "CT", "ga", "AC", "AT",
                           "GT", "CG", "NN", "AN", "UT", "UU", "uA", "AU", "RG",
                           "RC", "RR", "YT", "YA", "RY", "Kk", "aR", "NU", "UN"};
    for (const char* p : pairs) std::printf("%s=%d ", p, S(o, p[0], p[1]));
    std::printf("absmax=%d", o.gv_score_absmax);
  });
  EXPECT_EQ(r.out,
            "AA=5 cC=5 gg=5 TT=5 AG=-3 CT=-3 ga=-3 AC=-4 AT=-4 GT=-4 CG=-4 NN=-4 AN=-4 UT=5 "
            "UU=5 uA=-4 AU=-4 RG=-3 RC=-4 RR=5 YT=-3 YA=-4 RY=-4 Kk=-4 aR=-3 NU=-4 UN=-4 "
            "absmax=5");
  EXPECT_EQ(r.err, "");
}

TEST(ScoreMatrix, OneCost) {
  const ChildResult r = AfterStartup([](vrim::Options& o) {
    // A single cost supplies the other three as its negative: 2 becomes 2,-2,-2,-2, and N against
    // A gets -2 too.
    const int32_t v[] = {2};
    vrim::ApplyCosts(o, v, 1);
    std::printf("%d %d %d %d ", S(o, 'A', 'A'), S(o, 'A', 'C'), S(o, 'A', 'G'), S(o, 'N', 'A'));
  });
  EXPECT_EQ(r.out, "2 -2 -2 -2 2,-2,-2,-2 absmax=5 custom=0");
  EXPECT_EQ(r.err, "");
}

TEST(ScoreMatrix, NegativeMatchWarnsOnce) {
  const ChildResult r = AfterStartup([](vrim::Options& o) {
    // The mismatches come from the match cost after its sign is changed: -3 becomes 3, then the
    // others become -3. Hence no mismatch warning is expected.
    const int32_t v[] = {-3};
    vrim::ApplyCosts(o, v, 1);
  });
  EXPECT_EQ(r.out, "3,-3,-3,-3 absmax=5 custom=0");
  EXPECT_EQ(r.err, kMatchWarn);
}

TEST(ScoreMatrix, PositiveMismatchWarnsOnce) {
  const ChildResult r = AfterStartup([](vrim::Options& o) {
    // The second cost fills all three mismatch slots, yet its change from 3 to -3 is reported
    // once, not once per slot.
    const int32_t v[] = {4, 3};
    vrim::ApplyCosts(o, v, 2);
  });
  EXPECT_EQ(r.out, "4,-3,-3,-3 absmax=5 custom=0");
  EXPECT_EQ(r.err, kMismatchWarn);
}

TEST(ScoreMatrix, ThreeAndFourCosts) {
  ChildResult r = AfterStartup([](vrim::Options& o) {
    // The order is match, transversion, transition: A/T reads -1 and A/G reads -2. The absent
    // fourth cost repeats the second, giving 6,-1,-2,-1.
    const int32_t v[] = {6, -1, -2};
    vrim::ApplyCosts(o, v, 3);
    std::printf("%d %d %d %d ", S(o, 'A', 'T'), S(o, 'A', 'G'), S(o, 'A', 'N'), S(o, 'A', 'A'));
  });
  EXPECT_EQ(r.out, "-1 -2 -1 6 6,-1,-2,-1 absmax=6 custom=0");
  r = AfterStartup([](vrim::Options& o) {
    // Three mismatch costs change sign here but share one warning, which follows the match
    // warning.
    const int32_t v[] = {-1, 2, 3, 4};
    vrim::ApplyCosts(o, v, 4);
  });
  EXPECT_EQ(r.out, "1,-2,-3,-4 absmax=5 custom=0");
  EXPECT_EQ(r.err, kMatchWarn + kMismatchWarn);
}

TEST(ScoreMatrix, AbsmaxIsNeverLowered) {
  const ChildResult r = AfterStartup([](vrim::Options& o) {
    // A preset sets the gap costs along with the four costs. Its largest magnitude is 3, so absmax
    // keeps the 5 of the start-up build.
    vrim::ApplyMatrixPreset(o, 0);
    std::printf("%d %d gaps=%d,%d ", S(o, 'A', 'A'), S(o, 'A', 'G'), o.gp_gap_open,
                o.gp_gap_extend);
  });
  EXPECT_EQ(r.out, "1 -2 gaps=-8,-2 1,-3,-2,-3 absmax=5 custom=0");
}

TEST(ScoreMatrix, SixteenValues) {
  const ChildResult r = AfterStartup([](vrim::Options& o) {
    // Values go row by row in the order A, C, G, T, so v[4] is C against A. No two are equal, so a
    // swapped row and column would show. The four costs printed at the end are row A: 10,-1,-2,-3.
    const int32_t v[16] = {10, -1, -2, -3, -4, 11, -5, -6, -7, -8, 12, -9, -13, -14, -15, 20};
    vrim::ComputeScoreMatrix16(o, v);
    // N entries take minus the running maximum: 10 after row A's scored columns, 11 after
    // row C's, 12 after row G's, 20 from row T on.
    std::printf("%d %d %d %d %d %d ", S(o, 'A', 'N'), S(o, 'C', 'N'), S(o, 'G', 'N'),
                S(o, 'T', 'N'), S(o, 'N', 'A'), S(o, 'N', 'N'));
    // R scores as A, Y as C, case ignored; U copies T.
    std::printf("%d %d %d %d %d %d %d ", S(o, 'R', 'G'), S(o, 'y', 'C'), S(o, 'a', 'g'),
                S(o, 'A', 'U'), S(o, 'U', 'U'), S(o, 'U', 'A'), S(o, 'u', 't'));
  });
  EXPECT_EQ(r.out, "-10 -11 -12 -20 -20 -20 -2 11 -2 -3 20 -13 20 10,-1,-2,-3 absmax=20 custom=1");
  EXPECT_EQ(r.err, "");
}

TEST(ScoreMatrix, SixteenValuesMayBeAllPositive) {
  // No sign conversion in this form.
  const ChildResult r = AfterStartup([](vrim::Options& o) {
    int32_t v[16];
    for (int i = 0; i < 16; ++i) v[i] = 1;
    vrim::ComputeScoreMatrix16(o, v);
    std::printf("%d %d ", S(o, 'A', 'C'), S(o, 'A', 'N'));
  });
  // The start-up build already made the maximum 5.
  EXPECT_EQ(r.out, "1 -5 1,1,1,1 absmax=5 custom=1");
  EXPECT_EQ(r.err, "");
}

TEST(ScoreMatrix, PresetResetsCustom) {
  const ChildResult r = AfterStartup([](vrim::Options& o) {
    // The all-zero matrix sets the custom flag first; the preset must then both replace the scores
    // and clear the flag.
    int32_t v[16] = {};
    vrim::ComputeScoreMatrix16(o, v);
    vrim::ApplyMatrixPreset(o, 4);
    std::printf("%d %d ", S(o, 'A', 'G'), S(o, 'A', 'C'));
  });
  EXPECT_EQ(r.out, "-2 -4 5,-4,-2,-4 absmax=5 custom=0");
}

TEST(ScoreMatrix, GapCosts) {
  const ChildResult r = RunInChild([] {
    vrim::Options o;
    // Both values change sign here under a single warning. The next call adds none, since 0 is
    // accepted as it is, and the third warns for its extension cost alone, which makes two in
    // total.
    vrim::ApplyGapCosts(o, 10, 1);
    std::printf("%d,%d ", o.gp_gap_open, o.gp_gap_extend);
    vrim::ApplyGapCosts(o, -10, 0);
    std::printf("%d,%d ", o.gp_gap_open, o.gp_gap_extend);
    vrim::ApplyGapCosts(o, -3, 2);
    std::printf("%d,%d", o.gp_gap_open, o.gp_gap_extend);
  });
  const std::string warn = "* Warning : \"gaps costs are converted into negative values\" \n";
  EXPECT_EQ(r.out, "-10,-1 -10,0 -3,-2");
  EXPECT_EQ(r.err, warn + warn);
}

TEST(ScoreMatrix, MostNegativeCostHasNoOverflow) {
  // |INT_MIN| does not exist as an int: it saturates to INT_MAX.
  const ChildResult r = AfterStartup([](vrim::Options& o) {
    // The derived mismatches are -2147483647, which an int can hold, so negating the saturated
    // match cost cannot overflow either.
    const int32_t v[] = {INT32_MIN};
    vrim::ApplyCosts(o, v, 1);
  });
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "2147483647,-2147483647,-2147483647,-2147483647 absmax=2147483647 custom=0");
  EXPECT_EQ(r.err, kMatchWarn);
}

TEST(ScoreMatrix, WarningsFollowTheProgressProtocol) {
  const ChildResult r = AfterStartup([](vrim::Options& o) {
    // The dot and the flag imitate a progress line still open on stderr. The warning must end that
    // line first, or its text would follow the dot directly.
    std::fputc('.', stderr);
    vrim::gv_progress_pending = 1;
    const int32_t v[] = {-1};
    vrim::ApplyCosts(o, v, 1);
  });
  EXPECT_EQ(r.err, ".\n" + kMatchWarn);
}

}  // namespace
