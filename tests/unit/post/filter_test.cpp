/*
 * Checks which MAs the filter removes, by score first and then by trinucleotide entropy, and the
 * arithmetic behind the entropy, mutual information and background tables. A fixture builds a
 * strand with a score threshold of 50 and takes from it the view that filter_MA and filter_MA_list
 * work on. Statistics come through a hook, so most tests plug in a stub with fixed tables and one
 * uses the real compute_MA_stats. MAs appended to the list are freed in TearDown, while MAs built
 * on the stack are passed straight to filter_MA and never enter it.
 */
#include "post/filter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "assembly/ma.h"
#include "main/strand.h"
#include "output/align_stats.h"
#include "search/tuple.h"
#include "sequence/codes.h"
#include "sequence/score_matrix.h"
#include "stats/sensitivity.h"
#include "test_run.h"

using namespace vrim;

namespace {

using vrim_test::Codes;

// Counts hook calls, so a test can tell that an MA was rejected before any statistics were
// computed. SetUp resets it for each test.
int g_stats_calls = 0;

// Fills every table uniformly: all three entropies are 6 bits.
int UniformStatsFn(const uint8_t*, const uint8_t*, MA* ma, TrinucTables& tri, void*) {
  ++g_stats_calls;
  ma->nb_ts = 7;
  // 64 equal counts of 2 give each trinucleotide probability 1/64, and -log2(1/64) is 6 bits, the
  // highest entropy 64 kinds can reach.
  for (int i = 0; i < 64; ++i) tri.tri_L[i] = tri.tri_R[i] = tri.tri_match[i] = 2;
  return 0;
}
const MAStatsHook UniformStats{UniformStatsFn, nullptr};

class Filter : public ::testing::Test {
 protected:
  void SetUp() override {
    t_.SetScoring(5, -4, -3, -4, -16, -4);
    t_.SetDistances(20, 3);
    t_.opt.gp_entropy = 2.8;
    g_stats_calls = 0;
    feature = t_.MakeStrand();
    f = feature->ForFilter();
    feature->limits.gapped_threshold = 50;
  }
  void TearDown() override {
    for (MA* m = f.list->list_MA_head; m;) {
      MA* n = m->next;
      FreeMAWithTuples(m);
      m = n;
    }
  }
  MA* Append(int32_t score, float entropy = 6.0f) {
    MA* m = NewMA();
    // Zeroing leaves tuples and next null and chunk_R at 0, so the MA is a valid list tail and
    // uses the first entry of the chunk starts. With the default entropy of 6, the score alone
    // decides its fate.
    std::memset(m, 0, sizeof *m);
    m->score = score;
    m->entropy = entropy;
    if (f.list->list_MA_tail)
      f.list->list_MA_tail->next = m;
    else
      f.list->list_MA_head = m;
    f.list->list_MA_tail = m;
    return m;
  }
  std::vector<int32_t> Scores() const {
    std::vector<int32_t> v;
    for (MA* m = f.list->list_MA_head; m; m = m->next) v.push_back(m->score);
    return v;
  }
  // compute_MA_stats with the record's aligner.
  MAStatsHook Stats() { return {compute_MA_stats, &feature->align}; }
  vrim_test::TestRun t_;
  std::unique_ptr<Strand> feature;
  FilterStrand f;
};

// The score limit is inclusive: 50 against a threshold of 50 returns 1 (remove), and 51 returns 0
// (keep). The values 99 and 5 are leftovers that must be gone after the second call, since the
// stub sets nb_ts but never touches gap_cols.
TEST_F(Filter, ScoreEqualToThresholdIsRemovedWithoutStatistics) {
  MA m{};
  m.score = 50;
  m.entropy = 6.0f;
  EXPECT_EQ(filter_MA(f, &m, nullptr, nullptr, UniformStats), 1);
  EXPECT_EQ(g_stats_calls, 0);
  m.score = 51;
  m.nb_ts = 99;
  m.gap_cols = 5;
  EXPECT_EQ(filter_MA(f, &m, nullptr, nullptr, UniformStats), 0);
  EXPECT_EQ(g_stats_calls, 1);
  EXPECT_EQ(m.nb_ts, 7);  // cleared, then filled
  EXPECT_EQ(m.gap_cols, 0);
  EXPECT_FLOAT_EQ(m.entropy, 6.0f);
}

// Removal needs an entropy strictly below the limit. 2.5 is exact in float, so equality is a fair
// test; 2.5000001 would round back to 2.5 as a float, so the second case also requires the
// comparison to be made in double.
TEST_F(Filter, EntropyEqualToThresholdStaysAndNeverRises) {
  MA m{};
  m.score = 100;
  m.entropy = 2.5f;
  t_.opt.gp_entropy = 2.5;
  EXPECT_EQ(filter_MA(f, &m, nullptr, nullptr, UniformStats), 0);
  EXPECT_EQ(m.entropy, 2.5f);  // the stored value is lower than the tables' 6 bits
  t_.opt.gp_entropy = 2.5000001;
  EXPECT_EQ(filter_MA(f, &m, nullptr, nullptr, UniformStats), 1);
  t_.opt.gp_entropy = 0.0;
  m.entropy = 0.0f;
  EXPECT_EQ(filter_MA(f, &m, nullptr, nullptr, UniformStats), 0);
}

// ACGACG... against a copy: three trinucleotides equally often, log2 3 bits: removed.
TEST_F(Filter, PeriodicRepeatIsRemoved) {
  // The score of 150 is above 50, so only the entropy, about 1.58 bits against the limit of 2.8,
  // can cause the removal.
  std::string s;
  for (int i = 0; i < 10; ++i) s += "ACG";
  auto L = Codes(s), R = Codes(s);
  MA m{};
  m.score = 150;
  m.entropy = 6.0f;
  Tuple* t = CreateTuple();
  t->next = nullptr;
  t->end_R = 30;
  t->diag = 0;
  t->size = 30;
  m.tuples = t;
  m.begin_L = m.begin_R = 0;
  m.end_L = m.end_R = 30;
  // Only sort criterion 2 reads the mutual information: other runs leave it 0 and the pair
  // table uncounted, with the same decision and entropy.
  EXPECT_EQ(filter_MA(f, &m, L.data(), R.data(), Stats()), 1);
  EXPECT_EQ(m.mutual_information, 0.0f);
  const float entropy = m.entropy;
  t_.opt.gp_sort = 72;
  // The filter only ever lowers the stored entropy, so it goes back to 6 before the second run;
  // otherwise the equality below could hold without a new computation.
  m.entropy = 6.0f;
  EXPECT_EQ(filter_MA(f, &m, L.data(), R.data(), Stats()), 1);
  EXPECT_EQ(m.entropy, entropy);
  // 28 trinucleotides: ACG 10 times, CGA and GAC 9 times each (about log2 3 bits)
  EXPECT_EQ(f.tri->tri_match[6], 10);
  // The index is 16 * first + 4 * second + third letter with A 0, C 1, G 2: ACG is 4 + 2 = 6, CGA
  // is 16 + 8 = 24, GAC is 32 + 1 = 33.
  EXPECT_EQ(f.tri->tri_match[24], 9);
  EXPECT_EQ(f.tri->tri_match[33], 9);
  const double p6 = 10 / 28.0, p24 = 9 / 28.0;
  const double h = -(p6 * std::log2(p6) + 2 * p24 * std::log2(p24));
  EXPECT_NEAR(m.entropy, h, 1e-6);
  EXPECT_NEAR(m.entropy, std::log2(3.0), 0.01);
  // all pairs on the diagonal: the mutual information is minus that entropy
  EXPECT_NEAR(m.mutual_information, -h, 1e-6);
  FreeTuple(t);
}

// Removals fall at the head (twice in a row), in the middle and at the tail, so each kind of
// unlinking is exercised. The tail must move back to the last survivor, or a later append would
// link behind a removed MA.
TEST_F(Filter, HeadRemovalKeepsOrderAndTail) {
  Append(10);
  Append(50);
  MA* keep1 = Append(60);
  Append(20);
  MA* keep2 = Append(70);
  Append(5);
  const int32_t starts[1] = {0};
  filter_MA_list(f, nullptr, nullptr, starts, UniformStats);
  EXPECT_EQ(Scores(), (std::vector<int32_t>{60, 70}));
  EXPECT_EQ(f.list->list_MA_head, keep1);
  EXPECT_EQ(f.list->list_MA_tail, keep2);
  EXPECT_EQ(keep2->next, nullptr);
}

TEST_F(Filter, AllRemovedLeavesTheListEmpty) {
  Append(1);
  Append(2);
  const int32_t starts[1] = {0};
  filter_MA_list(f, nullptr, nullptr, starts, UniformStats);
  EXPECT_EQ(f.list->list_MA_head, nullptr);
  EXPECT_EQ(f.list->list_MA_tail, nullptr);
}

// A lambda without captures converts to the plain function pointer the hook needs, hence the
// static variable for what it saw. Chunk 1 starts at 12, so the second pointer must be offset by
// 12.
TEST_F(Filter, SecondLettersStartAtTheChunk) {
  static const uint8_t* seen = nullptr;
  auto probe_fn = [](const uint8_t*, const uint8_t* second, MA*, TrinucTables&, void*) {
    seen = second;
    return 0;
  };
  const MAStatsHook probe{probe_fn, nullptr};
  MA* m = Append(100);
  m->chunk_R = 1;
  std::vector<uint8_t> letters(20, 0);
  const int32_t starts[2] = {0, 12};
  filter_MA_list(f, letters.data(), letters.data(), starts, probe);
  EXPECT_EQ(seen, letters.data() + 12);
}

// No counts and a single kind both give 0, so neither an empty total nor a zero count may reach
// the logarithm. n equally frequent kinds give log2 n.
TEST(TrinucleotideEntropy, Values) {
  int32_t c[64] = {};
  EXPECT_EQ(trinucleotide_entropy(c), 0.0);
  c[5] = 9;
  EXPECT_EQ(trinucleotide_entropy(c), 0.0);
  c[6] = 9;
  c[7] = 9;
  EXPECT_NEAR(trinucleotide_entropy(c), std::log2(3.0), 1e-12);
  for (int i = 0; i < 64; ++i) c[i] = 4;
  EXPECT_NEAR(trinucleotide_entropy(c), 6.0, 1e-12);
}

// Two diagonal pairs of probability 1/2 give 2 * 1/2 * log2(1/2) = -1. The five pairs added later
// raise the total to 7, so each diagonal term becomes 1/7 * log2(1/7), even while their own
// background term is zero.
TEST(TrinucleotideMutualInformation, DiagonalAndBackground) {
  static int32_t pair[64][64];
  static double gv_trinuc_prob[64][64];
  std::memset(pair, 0, sizeof pair);
  EXPECT_EQ(trinucleotide_mutual_information(pair, gv_trinuc_prob), 0.0);
  pair[3][3] = 1;
  pair[9][9] = 1;
  EXPECT_NEAR(trinucleotide_mutual_information(pair, gv_trinuc_prob), -1.0, 1e-12);
  // Off the diagonal the background probability is used; a zero one adds nothing.
  std::memset(gv_trinuc_prob, 0, sizeof gv_trinuc_prob);
  pair[3][4] = 5;
  EXPECT_NEAR(trinucleotide_mutual_information(pair, gv_trinuc_prob),
              2 * (1 / 7.0) * std::log2(1 / 7.0), 1e-12);
  gv_trinuc_prob[3][4] = 0.25;
  EXPECT_NEAR(trinucleotide_mutual_information(pair, gv_trinuc_prob),
              2 * (1 / 7.0) * std::log2(1 / 7.0) + 0.25 * std::log2(0.25), 1e-12);
}

// Each side totals 4, so the products are divided by 16: 3 * 2 / 16 = 0.375. A side without counts
// has total 0 and must yield zeros, overwriting the earlier values, rather than a division by
// zero.
TEST(TrinucleotideBackground, ProductOfFrequenciesAndEmptyRecord) {
  int32_t a[64] = {}, b[64] = {};
  a[1] = 3;
  a[2] = 1;
  b[1] = 2;
  b[5] = 2;
  static double prob[64][64];
  computeTrinucleotideBackground(a, b, prob);
  EXPECT_DOUBLE_EQ(prob[1][1], 3.0 * 2.0 / 16.0);
  EXPECT_DOUBLE_EQ(prob[2][5], 2.0 / 16.0);
  EXPECT_EQ(prob[0][0], 0.0);
  int32_t none[64] = {};
  computeTrinucleotideBackground(a, none, prob);
  for (auto& row : prob)
    for (double v : row) EXPECT_EQ(v, 0.0);
}

}  // namespace
