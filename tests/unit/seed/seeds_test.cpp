// Seed normalisation, weights, spans, order and window keys.
#include "seed/seeds.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "child_run.h"
#include "sequence/codes.h"

namespace {

using vrim_test::ChildResult;
using vrim_test::RunInChild;

// Pins how seed strings are normalised, weighed, ordered and turned into window keys. Check runs
// CheckSeedPatterns in a child process and prints the rewritten seeds, so that the sorted result
// and the warnings on stderr can be compared as text with the rows of SeedCase. Most key tests
// skip that step: they go from Options through BuildSeedLayouts to WindowKey, with letters first
// turned into codes by Codes. A key of -1 means that the window has no key.
const std::string kInvalid =
    "* Warning : \"some Invalid chars in the seed : Silently replaced by \\'-\\'\" \n";
const std::string kEnds =
    "* Warning : \"chars Other than Full Matches ('#'/'1') at first/or/last position of the "
    "Seeds are Strongly Discouraged!!\" \n";

// The loop variable is unsigned because it indexes a table of 256 entries, where a plain char
// above 127 could be negative. Callers pass only letters the table knows: its -1 for other bytes
// would be stored here as 255, past the end of the 32-entry mask tables.
std::vector<uint8_t> Codes(const std::string& letters) {
  std::vector<uint8_t> v;
  for (unsigned char c : letters) v.push_back(static_cast<uint8_t>(vrim::kByteToCode[c]));
  return v;
}

// Sets the seed set, runs the check in a child, prints "seed/weight/span" and the minimum.
ChildResult Check(const std::vector<std::string>& seeds) {
  return RunInChild([&] {
    vrim::Options o;
    o.gp_motif = seeds;
    // The count is held apart from the list and has to match it, as the print loop runs to this
    // count.
    o.gp_nb_motifs = static_cast<int32_t>(seeds.size());
    // Works on the options in place, so the loop below prints the rewritten seeds in their new
    // order, shortest span first.
    vrim::CheckSeedPatterns(o);
    for (int s = 0; s < o.gp_nb_motifs; ++s)
      std::printf("%s/%d/%d ", o.gp_motif[s].c_str(), o.gp_motif_weight[s], o.gp_motif_span[s]);
    std::printf("min=%d", o.gp_motif_span_min);
  });
}

struct SeedCase {
  std::vector<std::string> in;
  std::string out;
  std::string err;
};

class SeedCheck : public testing::TestWithParam<SeedCase> {};

TEST_P(SeedCheck, NormalisesAndOrders) {
  const ChildResult r = Check(GetParam().in);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, GetParam().out);
  EXPECT_EQ(r.err, GetParam().err);
}

// A '#' weighs 2, an '@' 1 and a '-' nothing, and the span is the length: "###-#@-##@##" has eight
// '#' and two '@', so 18 and 12. Warnings add up per bad character and per bad end, but the lone
// "@" is first and last at once and warns once.
INSTANTIATE_TEST_SUITE_P(
    Patterns, SeedCheck,
    testing::Values(
        SeedCase{{"#@#--##--#-##@#"}, "#@#--##--#-##@#/18/15 min=15", ""},
        SeedCase{{"###-#@-##@##", "###--#-#--#-###"},
                 "###-#@-##@##/18/12 ###--#-#--#-###/18/15 min=12",
                 ""},
        SeedCase{{"1T1"}, "#@#/5/3 min=3", ""},
        SeedCase{{"#X#x#_#*#0#"}, "#@#@#-#-#-#/14/11 min=11", ""},
        SeedCase{{"@##"}, "@##/5/3 min=3", kEnds},
        SeedCase{{"@#@"}, "@#@/4/3 min=3", kEnds + kEnds}, SeedCase{{"@"}, "@/1/1 min=1", kEnds},
        SeedCase{{"##a##"}, "##-##/8/5 min=5", kInvalid},
        SeedCase{{"#ab#"}, "#--#/4/4 min=4", kInvalid + kInvalid},
        // A bad last character warns twice: replaced, then a non-'#' end.
        SeedCase{{"##?"}, "##-/4/3 min=3", kInvalid + kEnds},
        SeedCase{{"###-#", "##"}, "##/4/2 ###-#/8/5 min=2", ""},
        SeedCase{{"", "#"}, "/0/0 #/2/1 min=0", ""},
        // The exchange order is not stable: spans 3, 3, 1 come out 1, second 3, first 3.
        SeedCase{{"#-#", "###", "#"}, "#/2/1 ###/6/3 #-#/4/3 min=1", ""},
        SeedCase{{"####", "##", "###", "#"}, "#/2/1 ##/4/2 ###/6/3 ####/8/4 min=1", ""}));

// The key of the only seed of a seed set, over the default masked letters.
int64_t Key(const std::string& seed, const std::string& letters) {
  vrim::Options o;
  o.gp_motif = {seed};
  o.gp_nb_motifs = 1;
  o.gp_motif_weight[0] = 0;
  vrim::SeedLayout layouts[vrim::kMaxSeeds];
  vrim::BuildSeedLayouts(o, layouts);
  const std::vector<uint8_t> w = Codes(letters);
  return vrim::WindowKey(layouts[0], vrim::code_nokey_default, w.data());
}

// The layouts of the start-up seeds.
struct DefaultLayouts {
  vrim::SeedLayout layouts[vrim::kMaxSeeds];
  DefaultLayouts() { vrim::BuildSeedLayouts(vrim::Options{}, layouts); }
};

class WindowKeyTest : public testing::Test {};

// From the left, a '#' multiplies the key by 4 and adds the letter's code (A 0, C 1, G 2, T 3),
// while an '@' multiplies by 2 and adds only the low bit of the code.
TEST_F(WindowKeyTest, FirstPositionIsMostSignificant) {
  // G = 2; T at '@' gives 1; C = 1: ((2) * 2 + 1) * 4 + 1.
  EXPECT_EQ(Key("#@#", "GTC"), 21);
  EXPECT_EQ(Key("#@#", "gtc"), 21);
  EXPECT_EQ(Key("#@#", "GCC"), 21);  // C and T share the '@' bit
  // A and G both have low bit 0: (2 * 2 + 0) * 4 + 1 = 17.
  EXPECT_EQ(Key("#@#", "GAC"), 17);
  EXPECT_EQ(Key("#@#", "GGC"), 17);
  EXPECT_EQ(Key("##", "TG"), 14);
  EXPECT_EQ(Key("#-#", "AGT"), 3);  // the joker adds nothing
  // R reads as A, Y as C, U as T.
  EXPECT_EQ(Key("###", "RYU"), Key("###", "ACT"));
}

TEST_F(WindowKeyTest, NokeyLetterAnywhereGivesNoKey) {
  EXPECT_EQ(Key("#-#", "ANT"), -1);  // at the joker
  EXPECT_EQ(Key("#-#", "NAT"), -1);
  EXPECT_EQ(Key("#@#", "GKC"), -1);
  EXPECT_EQ(Key("#@#", "gnc"), -1);
  const std::vector<uint8_t> w = Codes("ANT");
  vrim::Options o;
  o.gp_motif = {"#-#"};
  o.gp_nb_motifs = 1;
  vrim::SeedLayout layouts[vrim::kMaxSeeds];
  vrim::BuildSeedLayouts(o, layouts);
  // Without the no-key test the joker position is simply ignored: 0 * 4 + 3 = 3.
  EXPECT_EQ(vrim::WindowKeyUnmasked(layouts[0], w.data()), 3);
}

TEST_F(WindowKeyTest, DefaultFirstSeedTransitionAtAtSign) {
  const DefaultLayouts d;
  const vrim::SeedLayout& seed0 = d.layouts[0];
  const std::vector<uint8_t> a = Codes("ACGTACGTACGT");
  // Only index 5 changes, from C to A here and to T below. C and T share the low bit, so the key
  // holds at an '@', whereas A flips it.
  const std::vector<uint8_t> b = Codes("ACGTAAGTACGT");
  const std::vector<uint8_t> c = Codes("ACGTATGTACGT");
  const int64_t ka = vrim::WindowKey(seed0, vrim::code_nokey_default, a.data());
  EXPECT_GE(ka, 0);
  EXPECT_LT(ka, int64_t{1} << 18);
  EXPECT_NE(ka, vrim::WindowKey(seed0, vrim::code_nokey_default, b.data()));
  EXPECT_EQ(ka, vrim::WindowKey(seed0, vrim::code_nokey_default, c.data()));
}

TEST_F(WindowKeyTest, NegativeKeyOfWideSeedGivesNoKey) {
  const std::string seed16(16, '#');  // 32 bits, computed in 32-bit arithmetic
  EXPECT_EQ(Key(seed16, "A" + std::string(15, 'T')), 0x3FFFFFFF);
  // G puts binary 10 in the top two bits, so the 32-bit value 0xBFFFFFFF is negative and comes
  // back as no key.
  EXPECT_EQ(Key(seed16, "G" + std::string(15, 'T')), -1);
}

TEST(WindowKeyMasking, LowercaseMaskedAfterL) {
  const ChildResult r = RunInChild([] {
    vrim::Options o;
    o.gp_motif = {"#@#"};
    o.gp_nb_motifs = 1;
    vrim::CheckSeedPatterns(o);
    vrim::SeedLayout layouts[vrim::kMaxSeeds];
    vrim::BuildSeedLayouts(o, layouts);
    const std::vector<uint8_t> lower = Codes("gtc");
    const std::vector<uint8_t> upper = Codes("GTC");
    o.gp_lowercase = 1;
    // Lower-case codes lie 16 above the upper-case ones, so 32 entries can refuse "gtc" (18, 19,
    // 17) and still key "GTC" (2, 3, 1).
    uint8_t nokey[32];
    vrim::ApplyLowercaseMasking(o.gp_lowercase, nokey);
    std::printf("%lld %lld",
                static_cast<long long>(vrim::WindowKey(layouts[0], nokey, lower.data())),
                static_cast<long long>(vrim::WindowKey(layouts[0], nokey, upper.data())));
  });
  EXPECT_EQ(r.out, "-1 21");
}

TEST(WindowKeyStartup, DefaultsKeyWithoutCheck) {
  // The start-up seeds are keyed without CheckSeedPatterns having run.
  const ChildResult r = RunInChild([] {
    const DefaultLayouts d;
    // The A's add 0, so the key is the code of the final T alone.
    const std::vector<uint8_t> w = Codes("AAAAAAAAAAAT");
    std::printf("%lld", static_cast<long long>(
                            vrim::WindowKey(d.layouts[0], vrim::code_nokey_default, w.data())));
  });
  EXPECT_EQ(r.out, "3");
}

}  // namespace
