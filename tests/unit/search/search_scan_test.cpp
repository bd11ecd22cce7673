// Seed hit scans: partners examined, probe and chaining, hit criteria, ungapped extension,
// flushes, the reverse and multi-chunk variants, and the incremental window keys.
#include <gtest/gtest.h>

#include <random>

#include "child_run.h"
#include "search/scan_internal.h"
#include "search_test_util.h"

namespace search_test {
namespace {

using vrim::ScanHitsChunks;
using vrim::ScanHitsSelfReverse;

// --- partners examined: the tandem bound -------------------------------------------------

struct TandemCase {
  int32_t tandem;
  std::string text;
  int64_t hits;
};

class TandemTest : public SearchTest, public ::testing::WithParamInterface<TandemCase> {};

TEST_P(TandemTest, PairsFartherThanTheBoundOnly) {
  t_.opt.gp_tandem = GetParam().tandem;
  ScanSelf(Letters(GetParam().text));
  EXPECT_EQ(f_->counters.nb_single_hit, GetParam().hits);
  EXPECT_EQ(f_->scan.scan_pos, static_cast<int32_t>(GetParam().text.size()));
}

// ACGT ends at 9 and at 9 + d: the pair is seen only when d > tandem.
INSTANTIATE_TEST_SUITE_P(
    Bounds, TandemTest,
    ::testing::Values(TandemCase{16, Ns(5) + "ACGT" + Ns(12) + "ACGT" + Ns(5), 0},  // d = 16
                      TandemCase{16, Ns(5) + "ACGT" + Ns(13) + "ACGT" + Ns(5), 1},  // d = 17
                      TandemCase{0, Ns(5) + "ACGTACGT" + Ns(5), 1},                 // d = 4
                      TandemCase{3, Ns(5) + "ACGTACGT" + Ns(5), 1},
                      TandemCase{4, Ns(5) + "ACGTACGT" + Ns(5), 0},
                      // AAAA ends at 9, 10, 11: with -T 0 every pair of distinct ends.
                      TandemCase{0, Ns(5) + "AAAAAA" + Ns(5), 3},
                      TandemCase{1, Ns(5) + "AAAAAA" + Ns(5), 1}));

TEST_F(SearchTest, TandemZeroChainsOverlappingHomopolymerHits) {
  t_.opt.gp_tandem = 0;
  ScanSelf(Letters(Ns(5) + "AAAAAA" + Ns(5)));
  // (j 10, g 9) is recorded on diagonal 1; (11, 9) on diagonal 2 finds it through the
  // probe of diagonal 1: the lone hit becomes (10, 1, 4) and (11, 2, 4) is appended; then
  // (11, 10) on diagonal 1 grows the first tuple to (11, 1, 5).
  ASSERT_EQ(rec_.chains.size(), 1u);
  EXPECT_EQ(rec_.chains[0].tuples, (std::vector<TupleRec>{{11, 1, 5}, {11, 2, 4}}));
  EXPECT_EQ(f_->counters.nb_chains_built, 1);
}

// --- hit criterion and ungapped extension ---------------------------------------------

// ACGT at 10..13 and 34..37 (one hit: g 14, j 38, diagonal 24), N everywhere else.
const std::string kIsolated = Ns(10) + "ACGT" + Ns(20) + "ACGT" + Ns(10);

TEST_F(SearchTest, CriterionTwoIsolatedHitStartsNothing) {
  ScanSelf(Letters(kIsolated));
  EXPECT_EQ(f_->counters.nb_single_hit, 1);
  EXPECT_EQ(f_->counters.nb_chains_built, 0);
  EXPECT_EQ(f_->counters.nb_single_hit_tests, 0);
  EXPECT_TRUE(rec_.chains.empty());
}

struct ExtCase {
  int32_t threshold;
  bool chain;
};
class CriterionOneTest : public SearchTest, public ::testing::WithParamInterface<ExtCase> {};

TEST_P(CriterionOneTest, LoneHitIsExtendedAndKeptAboveTheThreshold) {
  t_.opt.gp_hitcriterion = 1;
  f_->limits.ungapped_threshold = GetParam().threshold;
  ScanSelf(Letters(kIsolated));
  // Leftward the four seed letters score 4 x 5 = 20 (b = 34), the N pairs only lose;
  // rightward the first pair is already N against N: the score is 20, segment [34, 38).
  EXPECT_EQ(f_->counters.nb_single_hit, 1);
  EXPECT_EQ(f_->counters.nb_single_hit_tests, 1);
  if (GetParam().chain) {
    EXPECT_EQ(f_->counters.nb_single_hit_exts, 1);
    EXPECT_EQ(f_->counters.nb_chains_built, 1);
    ASSERT_EQ(rec_.chains.size(), 1u);
    EXPECT_EQ(rec_.chains[0].tuples, (std::vector<TupleRec>{{38, 24, 4}}));
  } else {
    EXPECT_EQ(f_->counters.nb_single_hit_exts, 0);
    EXPECT_EQ(f_->counters.nb_chains_built, 0);
    EXPECT_TRUE(rec_.chains.empty());
  }
}

// A score must be strictly above the threshold.
INSTANTIATE_TEST_SUITE_P(Threshold, CriterionOneTest,
                         ::testing::Values(ExtCase{0, true}, ExtCase{19, true},
                                           ExtCase{20, false}));

// ACGT and GATC k letters apart, twice, on one diagonal: the second hit (GATC) lies k + 4
// after the first. With k + 4 = 22 the probe fails (22 > rho = 20) but the cell still holds
// an end >= scan_pos - rho = j - 24, so the hit is only recorded; with 25 it is extended.
TEST_F(SearchTest, CriterionOneRecentCellIsRecordedNotExtended) {
  for (const auto& [k, tests] : std::vector<std::pair<int, int64_t>>{{18, 1}, {21, 2}}) {
    InitFeature();
    t_.opt.gp_hitcriterion = 1;
    f_->limits.ungapped_threshold = 100;
    const std::string s1 = "ACGT" + Ns(static_cast<size_t>(k)) + "GATC";
    ScanSelf(Letters(Ns(5) + s1 + Ns(20) + s1 + Ns(5)));
    EXPECT_EQ(f_->counters.nb_single_hit, 2) << k;
    EXPECT_EQ(f_->counters.nb_single_hit_tests, tests) << k;
    EXPECT_EQ(f_->counters.nb_chains_built, 0) << k;
  }
}

// ACGTAC twice, 26 apart: hits ACGT (j 40), CGTA (41), GTAC (42) on diagonal 26.
const std::string kSixTwice = Ns(10) + "ACGTAC" + Ns(20) + "ACGTAC" + Ns(10);

TEST_F(SearchTest, CriterionTwoSecondHitTurnsTheLoneHitIntoAChain) {
  ScanSelf(Letters(kSixTwice));
  // (40) recorded; (41) makes (40, 26, 4) and grows it to 41; (42) grows it to 42.
  ASSERT_EQ(rec_.chains.size(), 1u);
  EXPECT_EQ(rec_.chains[0].tuples, (std::vector<TupleRec>{{42, 26, 6}}));
  EXPECT_EQ(f_->counters.nb_single_hit, 3);
  EXPECT_EQ(f_->counters.nb_chains_built, 1);
}

TEST_F(SearchTest, HitInsideATupleChangesNothingButIsCounted) {
  t_.opt.gp_hitcriterion = 1;
  ScanSelf(Letters(kSixTwice));
  // The first hit extends to [36, 42) (score 20 + 10); the hit ending at 41 lies inside the
  // tuple, the one ending at 42 meets its end: the tuple stays (42, 26, 6).
  EXPECT_EQ(f_->counters.nb_single_hit, 3);
  EXPECT_EQ(f_->counters.nb_single_hit_tests, 1);
  EXPECT_EQ(f_->counters.nb_single_hit_exts, 1);
  EXPECT_EQ(f_->counters.nb_chains_built, 1);
  ASSERT_EQ(rec_.chains.size(), 1u);
  EXPECT_EQ(rec_.chains[0].tuples, (std::vector<TupleRec>{{42, 26, 6}}));
}

TEST_F(SearchTest, SeedLongerThanTheSequenceStillFlushes) {
  ScanSelf(Letters("ACG"));
  EXPECT_EQ(f_->counters.nb_single_hit, 0);
  EXPECT_EQ(rec_.progress, (std::vector<std::pair<int64_t, int64_t>>{{0, 3}, {3, 3}}));
  EXPECT_EQ(f_->scan.tl_head, f_->scan.tl_tail);  // the sentinel alone
}

// --- periodic flushes ----------------------------------------------------------------

// Chain A (diagonal 26) near the start, chain B (diagonal 26 too, far away) near the end.
std::string TwoChains(size_t L) {
  const std::string a = Ns(10) + "ACGTAC" + Ns(20) + "ACGTAC";
  const std::string b = "TTGCAG" + Ns(20) + "TTGCAG" + Ns(8);
  return a + Ns(L - a.size() - b.size()) + b;
}

TEST_F(SearchTest, FlushEvery32768Positions) {
  ScanSelf(Letters(TwoChains(32769)));
  ASSERT_EQ(rec_.chains.size(), 2u);
  EXPECT_EQ(rec_.chains[0].tuples, (std::vector<TupleRec>{{42, 26, 6}}));
  EXPECT_EQ(rec_.chains[0].scan_pos, 32768);  // periodic flush: A is finished
  EXPECT_EQ(rec_.chains[1].tuples, (std::vector<TupleRec>{{32761, 26, 6}}));
  EXPECT_EQ(rec_.chains[1].scan_pos, 32769);  // B was the tail: final flush
  EXPECT_EQ(rec_.progress,
            (std::vector<std::pair<int64_t, int64_t>>{{0, 32769}, {32768, 32769}, {32769, 32769}}));
  EXPECT_EQ(rec_.chains[0].first, rec_.chains[0].second);
}

TEST_F(SearchTest, ExactlyOneBlockHasOnePeriodicFlushAndTheFinalOne) {
  ScanSelf(Letters(TwoChains(32768)));
  ASSERT_EQ(rec_.chains.size(), 2u);
  EXPECT_EQ(rec_.chains[0].scan_pos, 32768);
  EXPECT_EQ(rec_.chains[1].scan_pos, 32768);
  EXPECT_EQ(rec_.progress, (std::vector<std::pair<int64_t, int64_t>>{{0, 32768}, {32768, 32768}}));
}

// Builds the run list from a pattern: A alive (a tuple ending at the bound), F finished (one
// letter before it), M mixed (a finished and an alive tuple), E empty. The diagonal of every
// tuple names its chain.
void BuildRunList(Strand* f, const std::string& pattern, int32_t bound) {
  f->scan.tl_head = vrim::CreateTupleList();
  f->scan.tl_tail = f->scan.tl_head;
  for (size_t i = 0; i < pattern.size(); ++i) {
    TupleList* tl = vrim::CreateTupleList();
    auto add = [&](int32_t end) {
      Tuple* t = vrim::CreateTuple();
      t->end_R = end;
      t->diag = static_cast<int32_t>(i);
      t->size = 1;
      t->next = tl->tuples;
      tl->tuples = t;
    };
    switch (pattern[i]) {
      case 'A':
        add(bound);
        break;
      case 'F':
        add(bound - 1);
        break;
      case 'M':
        add(bound);
        add(bound - 100);
        break;
      default:
        break;
    }
    f->scan.tl_tail->next = tl;
    f->scan.tl_tail = tl;
  }
}

struct BudgetCase {
  std::string pattern;
  std::vector<int32_t> assembled;
};
class FlushBudgetTest : public SearchTest, public ::testing::WithParamInterface<BudgetCase> {};

TEST_P(FlushBudgetTest, PeriodicFlush) {
  f_->scan.scan_pos = 1000;
  const int32_t bound = 1000 - t_.run.gv_rho_delta_1;
  BuildRunList(f_.get(), GetParam().pattern, bound);
  TupleList* tail = f_->scan.tl_tail;
  vrim::FlushTupleLists(nullptr, 0, nullptr, 0, 0, f_->ForScan(), hooks_);
  std::vector<int32_t> got;
  for (const ChainRec& c : rec_.chains) got.push_back(c.tuples.empty() ? -1 : c.tuples[0].diag);
  EXPECT_EQ(got, GetParam().assembled);
  EXPECT_EQ(f_->scan.tl_tail, tail);  // the tail chain is never flushed periodically
  // What is left: the chains not assembled, in order, ending at the tail.
  size_t left = 0;
  TupleList* last = f_->scan.tl_head;
  for (TupleList* t = f_->scan.tl_head->next; t; t = t->next) ++left, last = t;
  EXPECT_EQ(left, GetParam().pattern.size() - got.size());
  EXPECT_EQ(last, tail);
  vrim::FlushTupleLists(nullptr, 0, nullptr, 0, 1, f_->ForScan(), hooks_);
  for (TupleList* t = f_->scan.tl_head; t; t = t->next) {
    EXPECT_EQ(t->tuples, nullptr);  // only empty lists are left
    if (!t->next) {
      EXPECT_EQ(t, f_->scan.tl_tail);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Budget, FlushBudgetTest,
    ::testing::Values(BudgetCase{"F", {}},                 // one chain: it is the tail
                      BudgetCase{"FFF", {0, 1}},           // the tail is kept
                      BudgetCase{"AAAAAAFFF", {}},         // stops at the fifth alive chain
                      BudgetCase{"FAFMAAFAF", {0, 2, 6}},  // M counts as alive
                      BudgetCase{"EFEF", {1}}));           // empty lists are passed over

TEST_F(SearchTest, FinalFlushAssemblesEveryChainInOrder) {
  f_->scan.scan_pos = 1000;
  BuildRunList(f_.get(), "AFEAF", 977);
  vrim::FlushTupleLists(nullptr, 0, nullptr, 0, 1, f_->ForScan(), hooks_);
  std::vector<int32_t> got;
  for (const ChainRec& c : rec_.chains) got.push_back(c.tuples[0].diag);
  EXPECT_EQ(got, (std::vector<int32_t>{0, 1, 3, 4}));
  // The empty list is passed over and stays; the tail moved back onto it.
  ASSERT_NE(f_->scan.tl_head->next, nullptr);
  EXPECT_EQ(f_->scan.tl_head->next, f_->scan.tl_tail);
  EXPECT_EQ(f_->scan.tl_tail->next, nullptr);
}

// --- reverse self scan ---------------------------------------------------------------

struct ReverseCase {
  std::string forward;
  int64_t hits;
};
class ReverseTest : public SearchTest, public ::testing::WithParamInterface<ReverseCase> {};

TEST_P(ReverseTest, PairsOnlyWithLaterWindows) {
  t_.opt.gp_tandem = 0;  // plays no part here
  const auto fwd = Letters(GetParam().forward);
  const auto rev = ReverseComplement(fwd);
  const int32_t L = static_cast<int32_t>(fwd.size());
  ScanHitsSelfReverse(rev.data(), fwd.data(), L, f_->ForScan(), hooks_);
  EXPECT_EQ(f_->counters.nb_single_hit, GetParam().hits);
  EXPECT_EQ(f_->scan.first_offset, L);
}

INSTANTIATE_TEST_SUITE_P(
    Pairs, ReverseTest,
    ::testing::Values(
        // ACGT is its own reverse complement: never paired with itself.
        ReverseCase{Ns(10) + "ACGT" + Ns(10), 0},
        // Two palindromes: paired once, from the first.
        ReverseCase{Ns(5) + "ACGT" + Ns(20) + "ACGT" + Ns(5), 1},
        // AACC and its reverse complement GGTT: once, from AACC.
        ReverseCase{Ns(10) + "AACC" + Ns(16) + "GGTT" + Ns(10), 1},
        // Overlapping palindromes ACGT and CGCG in ACGCGT... none of them pairs with itself
        // or with an overlapping window: ACGCGT is its own reverse complement.
        ReverseCase{Ns(5) + "ACGCGT" + Ns(5), 0}));

TEST_F(SearchTest, ReverseChainCarriesTheOffsetDiagonal) {
  // AACCGA ... TCGGTT: AACC/GGTT, ACCG/CGGT, CCGA/TCGG pair up on diagonal j - g + L.
  const auto fwd = Letters(Ns(10) + "AACCGA" + Ns(20) + "TCGGTT" + Ns(10));
  const auto rev = ReverseComplement(fwd);
  const int32_t L = static_cast<int32_t>(fwd.size());  // 52
  ScanHitsSelfReverse(rev.data(), fwd.data(), L, f_->ForScan(), hooks_);
  // The reverse complement has AACCGA at 10..15 too: hits j 14, 15, 16 with g = j, on
  // diagonal L; chained as in the forward case.
  ASSERT_EQ(rec_.chains.size(), 1u);
  EXPECT_EQ(rec_.chains[0].tuples, (std::vector<TupleRec>{{16, L, 6}}));
  EXPECT_EQ(rec_.chains[0].first, rev.data());
  EXPECT_EQ(rec_.chains[0].second, fwd.data());
}

// --- multi-chunk scan ----------------------------------------------------------------

TEST_F(SearchTest, ChunksNeverChainAcrossAChunkBoundary) {
  // Indexed: ACGT ends at 9, GATC at 16 (L1 = 21).
  const auto idx = Letters(Ns(5) + "ACGT" + Ns(3) + "GATC" + Ns(5));
  const std::string c0 = Ns(5) + "ACGT" + Ns(5);                   // hit j 9, diagonal 21
  const std::string c1 = Ns(12) + "GATC" + Ns(5);                  // hit j 16, diagonal 21
  const std::string c2 = Ns(5) + "ACGT" + Ns(3) + "GATC" + Ns(5);  // both in one chunk
  const auto second = Letters(c0 + c1 + c2);
  const std::vector<int32_t> size = {14, 21, 21}, start = {0, 14, 35};
  const int32_t L2 = 56;
  ScanHitsChunks(idx.data(), 21, second.data(), L2, 3, size.data(), start.data(), f_->ForScan(),
                 hooks_);
  EXPECT_EQ(f_->counters.nb_single_hit, 4);
  EXPECT_EQ(f_->counters.nb_chains_built, 1);
  EXPECT_EQ(f_->scan.first_offset, 21);
  EXPECT_EQ(f_->scan.chunk2_index, 3);
  // Inside chunk 2 the two hits chain: the probe compares first-sequence positions
  // q - d + L1 = 9 >= g - rho; the tuples are 7 apart on the diagonal, so two tuples.
  ASSERT_EQ(rec_.chains.size(), 1u);
  EXPECT_EQ(rec_.chains[0].tuples, (std::vector<TupleRec>{{9, 21, 4}, {16, 21, 4}}));
  EXPECT_EQ(rec_.chains[0].chunk2, 2);
  EXPECT_EQ(rec_.chains[0].first, idx.data());
  EXPECT_EQ(rec_.chains[0].first_len, 21);
  EXPECT_EQ(rec_.chains[0].second, second.data() + 35);
  EXPECT_EQ(rec_.chains[0].second_len, 21);
  EXPECT_EQ(rec_.progress, (std::vector<std::pair<int64_t, int64_t>>{
                               {0, L2}, {14, L2}, {14, L2}, {35, L2}, {35, L2}, {56, L2}}));
}

TEST_F(SearchTest, ChunkTablesAreResetWhateverTheNumberOfWrittenCells) {
  // 100 ACGT in the index, 25 apart; chunk 0 holds n copies (100 n recorded hits, all
  // isolated), chunk 1 one copy at the place of chunk 0's last one, on the same diagonals.
  // 1 and 3 copies reset from the list of written cells (unsorted, sorted); 165 copies
  // write more than 16384 cells, and the last ones are only cleared by the whole reset.
  std::string unit = "ACGT" + Ns(21);
  std::string idx_s;
  for (int k = 0; k < 100; ++k) idx_s += unit;
  const auto idx = Letters(idx_s);
  for (int n : {1, 3, 165}) {
    InitFeature();
    std::string c0;
    for (int m = 0; m < n; ++m) c0 += unit;
    const std::string c1 = Ns(25 * static_cast<size_t>(n - 1)) + unit;
    const auto second = Letters(c0 + c1);
    const std::vector<int32_t> size = {static_cast<int32_t>(c0.size()),
                                       static_cast<int32_t>(c1.size())};
    const std::vector<int32_t> start = {0, size[0]};
    ScanHitsChunks(idx.data(), 2500, second.data(), static_cast<int32_t>(second.size()), 2,
                   size.data(), start.data(), f_->ForScan(), hooks_);
    EXPECT_EQ(f_->counters.nb_single_hit, 100 * n + 100) << n;
    EXPECT_EQ(f_->counters.nb_chains_built, 0) << n;
  }
}

// --- soundness: no tuple is touched once its chain has been handed to assembly ---------

TEST_F(SearchTest, TuplesHandedToAssemblyAreNeverTouchedAgain) {
  // Short distances (rho below the seed spans) on a sequence made of mutated copies of a
  // few motifs: many chains on nearby diagonals, flushed every 32768 positions.
  SetSeeds({"###-#@-##@##", "###--#-#--#-###"});
  std::mt19937 rng(7);
  std::vector<std::string> motifs(6);
  const char* acgt = "ACGT";
  for (auto& m : motifs)
    for (int i = 0; i < 60; ++i) m += acgt[rng() % 4];
  std::string s;
  while (s.size() < 100000) {
    std::string m = motifs[rng() % motifs.size()];
    for (char& ch : m)
      if (rng() % 8 == 0) ch = acgt[rng() % 4];
    s += m.substr(0, 20 + rng() % 40);
    for (int i = rng() % 6; i > 0; --i) s += acgt[rng() % 4];
  }
  const auto letters = Letters(s);
  for (int32_t rho : {8, 10, 14, 135}) {
    for (int32_t crit : {1, 2}) {
      InitFeature();
      SetDistances(rho, 2);
      t_.opt.gp_hitcriterion = crit;
      t_.opt.gp_tandem = 0;
      f_->limits.ungapped_threshold = 10;
      rec_.keep_tuples = true;
      ScanSelf(letters);
      size_t assembled = 0;
      for (const ChainRec& c : rec_.chains)
        for (const TupleRec& t : c.tuples) {
          ++assembled;
          EXPECT_GE(t.size, 0) << rho << " " << crit;
        }
      EXPECT_EQ(assembled, rec_.kept.size());
      for (const Tuple* t : rec_.kept) {
        EXPECT_EQ(t->next, nullptr);
        EXPECT_EQ(t->size, kPoison);
      }
      EXPECT_GT(f_->counters.nb_chains_built, 100);
    }
  }
}

// --- incremental keys and table sizes ------------------------------------------------

TEST_F(SearchTest, IncrementalKeysEqualWindowKeys) {
  SetSeeds({"#@#", "###-#@-##@##", "###--#-#--#-###", "@#", "##@@##-#",
            "#" + std::string(30, '-') + "#", "#" + std::string(38, '-') + "#"});
  std::mt19937 rng(3);
  const char* alphabet = "ACGTACGTACGTacgtNRYn";
  std::string s;
  for (int i = 0; i < 3000; ++i) s += alphabet[rng() % 20];
  const auto y = Letters(s);
  for (int lower : {0, 1}) {
    t_.opt.gp_lowercase = lower;
    t_.Derive();
    for (int s_idx = 0; s_idx < t_.opt.gp_nb_motifs; ++s_idx) {
      vrim::scan_internal::SeedKeyOps ops;
      vrim::scan_internal::BuildKeyOps(t_.opt, s_idx, ops);
      vrim::scan_internal::KeyCursor cur(y.data(), static_cast<int32_t>(y.size()),
                                         t_.run.code_nokey, t_.run.gv_seed_layout);
      for (int32_t p = 0; p < static_cast<int32_t>(y.size()); ++p, cur.Advance()) {
        const int64_t want =
            p + t_.opt.gp_motif_span[s_idx] <= static_cast<int32_t>(y.size())
                ? vrim::WindowKey(t_.run.gv_seed_layout[s_idx], t_.run.code_nokey, y.data() + p)
                : -1;
        ASSERT_EQ(cur.Key(s_idx, ops), want) << "seed " << s_idx << " at " << p;
      }
    }
  }
}

TEST_F(SearchTest, DiagMaskIsTheSmallestAllOnesValueAboveTheBound) {
  SetDistances(135, 6);
  // rho + L + delta + 32772 = 32913 + L.
  EXPECT_EQ(vrim::scan_internal::ComputeDiagMask(t_.run, 0, 0), 65535);
  EXPECT_EQ(vrim::scan_internal::ComputeDiagMask(t_.run, 32621, 0), 65535);   // 65534 < 65535
  EXPECT_EQ(vrim::scan_internal::ComputeDiagMask(t_.run, 32622, 0), 131071);  // 65535 is not above
  EXPECT_EQ(vrim::scan_internal::ComputeDiagMask(t_.run, int64_t{1} << 30, 0),
            (int64_t{1} << 31) - 1);
}

TEST_F(SearchTest, SequencesTooLongForTheDiagonalTablesAreAnError) {
  SetDistances(135, 6);
  for (const auto& size : std::vector<std::pair<int64_t, int64_t>>{
           {INT32_MAX, INT32_MAX}, {int64_t{1} << 30, int64_t{3} << 30}}) {
    const auto r = vrim_test::RunInChild(
        [&] { vrim::scan_internal::ComputeDiagMask(t_.run, size.first, size.second); });
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("* Error : \"sequences too long for the diagonal tables"),
              std::string::npos)
        << r.err;
  }
}

TEST(DeltaShift, AlternatesAroundZero) {
  vrim::RunContext run;
  run.gv_delta = 3;
  vrim::initialise_deltashift(run);
  EXPECT_EQ(run.gv_delta_shift, (std::vector<int32_t>{0, -1, 1, -2, 2, -3, 3, 0}));
  run.gv_delta = 1;
  vrim::initialise_deltashift(run);  // already built: unchanged
  EXPECT_EQ(run.gv_delta_shift.size(), 8u);
}

}  // namespace
}  // namespace search_test
