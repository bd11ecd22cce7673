// Grouping of MAs: joins of neighbouring MAs within growing windows, the link choice
// between producers and customers, the splice point, and the structures of a pass.
#include "post/group.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "assembly/ma.h"
#include "base/messages.h"
#include "child_run.h"
#include "main/strand.h"
#include "post/group_internal.h"
#include "search/tuple.h"
#include "sequence/score_matrix.h"
#include "sequence/seqdata.h"
#include "stats/sensitivity.h"
#include "test_run.h"

using namespace vrim;

namespace {

// A tuple by its begins on the first (L) and second (R) sequence.
struct Seg {
  // Tuples store the end on the second sequence, the diagonal R - L and the size. Begins are
  // easier to read in a test, so MakeChain and ChainSegs convert between the two forms.
  int32_t L, R, size;
};

// Links tuples in the given order by keeping the address of the next pointer to fill, so the first
// one needs no special case. An empty vector gives a null chain. The caller owns the result.
Tuple* MakeChain(const std::vector<Seg>& segs) {
  Tuple* head = nullptr;
  Tuple** at = &head;
  for (const Seg& s : segs) {
    Tuple* t = CreateTuple();
    t->next = nullptr;
    t->end_R = s.R + s.size;
    t->diag = s.R - s.L;
    t->size = s.size;
    *at = t;
    at = &t->next;
  }
  return head;
}

// The inverse of MakeChain: L is end_R - diag - size. For {205, 205, 80} the stored end is 285 and
// the diagonal 0, which gives 205 back on both sides.
std::vector<Seg> ChainSegs(const Tuple* t) {
  std::vector<Seg> v;
  for (; t; t = t->next) v.push_back({t->end_R - t->diag - t->size, t->end_R - t->size, t->size});
  return v;
}

// Each test adds MAs to the strand's list, runs regroup_MA_list and inspects list, scores, tuples
// and counters. With the costs set here, joining costs 16 to open, 4 per diagonal of shift, 5 per
// letter of gap and 10 per letter of overlap.
class Group : public ::testing::Test {
 protected:
  void SetUp() override {
    t_.opt.gp_win_min = 64;
    t_.opt.gp_win_max = 65536;
    // From 64 the windows grow by a factor of 16 to 1024 and 16384; the next, 262144, is above the
    // maximum, so a default run makes three passes.
    t_.opt.gp_win_coef = 16.0;
    t_.opt.gp_gap_open = -16;
    t_.opt.gp_gap_extend = -4;
    t_.opt.gv_score_absmax = 5;
    t_.run.gv_delta = 5;  // distance bound 131072 / 11
    seq2_.size = 10000;
    t_.run.gv_seq2 = &seq2_;
    f_ = t_.MakeStrand();
  }
  void TearDown() override {
    for (MA* m = f_->assembly.list_MA_head; m;) {
      // The successor is read before the MA is freed. Joined MAs have left the list by then, and
      // their remaining tuples hang on the producer, so each chain is freed once.
      MA* nx = m->next;
      FreeMAWithTuples(m);
      m = nx;
    }
  }

  // An MA spanning its tuples, appended to the record's list.
  MA* Add(int32_t score, const std::vector<Seg>& segs, int32_t chunk_R = 0) {
    // Takes its begins from the first segment and its ends from the last, so segs must not be
    // empty and must be in order. MAs of one chunk_R must be added next to each other, since
    // grouping works on consecutive runs.
    MA* m = NewMA();
    m->next = nullptr;
    m->tuples = MakeChain(segs);
    m->begin_L = segs.front().L;
    m->begin_R = segs.front().R;
    m->end_L = segs.back().L + segs.back().size;
    m->end_R = segs.back().R + segs.back().size;
    m->score = score;
    m->chunk_R = chunk_R;
    if (f_->assembly.list_MA_head)
      f_->assembly.list_MA_tail->next = m;
    else
      f_->assembly.list_MA_head = m;
    f_->assembly.list_MA_tail = m;
    return m;
  }

  std::vector<MA*> List() const {
    std::vector<MA*> v;
    for (MA* m = f_->assembly.list_MA_head; m; m = m->next) v.push_back(m);
    return v;
  }

  vrim_test::TestRun t_;
  SeqData seq2_;
  std::unique_ptr<Strand> f_;
};

void ExpectSegs(const Tuple* t, const std::vector<Seg>& want) {
  const std::vector<Seg> got = ChainSegs(t);
  // A size mismatch returns from this helper only, before the loop could read past the shorter
  // vector; the calling test goes on.
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(got[i].L, want[i].L) << i;
    EXPECT_EQ(got[i].R, want[i].R) << i;
    EXPECT_EQ(got[i].size, want[i].size) << i;
  }
}

// The gap is 10 letters on both sequences with no diagonal shift. A join is made when the combined
// score exceeds the better of the two alone, and 114 is above 100. The first MA survives as the
// producer and takes over the second one's tuples and ends.
TEST_F(Group, PairTenApartJoinsIntoOne) {
  MA* a = Add(100, {{100, 100, 100}});
  Add(80, {{210, 210, 80}});
  regroup_MA_list(f_->ForGroup());

  const std::vector<MA*> l = List();
  ASSERT_EQ(l.size(), 1u);
  EXPECT_EQ(l[0], a);
  // b = -16 + 0 - 5 * 10 = -66; 100 + 80 - 66 = 114.
  EXPECT_EQ(a->score, 114);
  EXPECT_EQ(a->begin_L, 100);
  EXPECT_EQ(a->begin_R, 100);
  EXPECT_EQ(a->end_L, 290);
  EXPECT_EQ(a->end_R, 290);
  ExpectSegs(a->tuples, {{100, 100, 100}, {210, 210, 80}});
  EXPECT_EQ(f_->assembly.list_MA_tail, a);
  EXPECT_EQ(a->next, nullptr);
  // Windows 64, 1024, 16384. Pass 1: the first MA meets itself (1), the second meets
  // itself and the first (2), the joined MA meets itself (1); passes 2 and 3 see one MA.
  EXPECT_EQ(f_->counters.nb_grouping_tests, 6);
  // Counts the MAs each pass starts with: 2 + 1 + 1. The joined MA that is looked at again within
  // the first pass is not counted here, though it does add to the tests above.
  EXPECT_EQ(f_->counters.nb_align_postpros, 4);
  EXPECT_EQ(f_->counters.nb_align_linked, 1);
  EXPECT_EQ(f_->group.window_size, 16384);
  // Queue and tree exist only during a call; both pointers must be null afterwards so that nothing
  // keeps records of MAs that may since have been freed.
  EXPECT_EQ(f_->group.regroup_queue, nullptr);
  EXPECT_EQ(f_->group.regroup_tree, nullptr);
}

TEST_F(Group, PairThirtyApartStaysApart) {
  // D = 180 - 16 - 150 = 14, not above 100.
  MA* a = Add(100, {{100, 100, 100}});
  // A gap of 30 costs 16 + 5 * 30 = 166. The growing windows do not help, because the score test
  // does not depend on them.
  MA* b = Add(80, {{230, 230, 80}});
  regroup_MA_list(f_->ForGroup());
  EXPECT_EQ(List(), (std::vector<MA*>{a, b}));
  EXPECT_EQ(a->score, 100);
  EXPECT_EQ(a->end_R, 200);
  EXPECT_EQ(b->score, 80);
  ExpectSegs(a->tuples, {{100, 100, 100}});
  ExpectSegs(b->tuples, {{230, 230, 80}});
  EXPECT_EQ(f_->counters.nb_align_linked, 0);
  EXPECT_EQ(f_->assembly.list_MA_tail, b);
}

// The coordinates are those of the pair that joins with score 114, so only the differing chunk_R
// can keep these two apart.
TEST_F(Group, DifferentSecondChunksNeverJoin) {
  MA* a = Add(100, {{100, 100, 100}}, 0);
  MA* b = Add(80, {{210, 210, 80}}, 1);
  regroup_MA_list(f_->ForGroup());
  EXPECT_EQ(List(), (std::vector<MA*>{a, b}));
  EXPECT_EQ(a->score, 100);
  EXPECT_EQ(b->score, 80);
  EXPECT_EQ(f_->counters.nb_align_linked, 0);
  // Each run alone: 3 passes of one MA each.
  EXPECT_EQ(f_->counters.nb_align_postpros, 6);
  EXPECT_EQ(f_->counters.nb_grouping_tests, 6);
}

// The third run repeats the coordinates of the first. Grouping the list as a whole could link
// across runs, and the tail must end up on the survivor of the last run, not on an MA that was
// absorbed.
TEST_F(Group, RunsAreGroupedSeparately) {
  // Two joinable pairs in two runs, with an unjoinable run between them.
  MA* a1 = Add(100, {{100, 100, 100}}, 0);
  Add(80, {{210, 210, 80}}, 0);
  MA* c = Add(50, {{5000, 5000, 50}}, 1);
  MA* a2 = Add(100, {{100, 100, 100}}, 2);
  Add(80, {{210, 210, 80}}, 2);
  regroup_MA_list(f_->ForGroup());
  EXPECT_EQ(List(), (std::vector<MA*>{a1, c, a2}));
  EXPECT_EQ(a1->score, 114);
  EXPECT_EQ(a2->score, 114);
  EXPECT_EQ(f_->counters.nb_align_linked, 2);
  EXPECT_EQ(f_->assembly.list_MA_tail, a2);
}

// Settings under which there is no series of windows to run: a factor of 1 or less never makes the
// window grow, and a minimum above the maximum leaves the range empty.
struct NoGroupingCase {
  const char* name;
  int32_t win_min, win_max;
  double coef;
};

class GroupOff : public Group, public ::testing::WithParamInterface<NoGroupingCase> {};

// The pair would join with score 114 under the default settings, so an unchanged list and zero
// counters show that no pass was made at all.
TEST_P(GroupOff, LeavesListUnchanged) {
  t_.opt.gp_win_min = GetParam().win_min;
  t_.opt.gp_win_max = GetParam().win_max;
  t_.opt.gp_win_coef = GetParam().coef;
  MA* a = Add(100, {{100, 100, 100}});
  MA* b = Add(80, {{210, 210, 80}});
  regroup_MA_list(f_->ForGroup());
  EXPECT_EQ(List(), (std::vector<MA*>{a, b}));
  EXPECT_EQ(a->score, 100);
  EXPECT_EQ(a->end_R, 200);
  EXPECT_EQ(f_->counters.nb_grouping_tests, 0);
  EXPECT_EQ(f_->counters.nb_align_postpros, 0);
  EXPECT_EQ(f_->counters.nb_align_linked, 0);
  EXPECT_EQ(f_->assembly.list_MA_tail, b);
}

INSTANTIATE_TEST_SUITE_P(Cases, GroupOff,
                         ::testing::Values(NoGroupingCase{"coef1", 64, 65536, 1.0},
                                           NoGroupingCase{"coef0", 64, 65536, 0.0},
                                           NoGroupingCase{"coefBelow1", 64, 65536, 0.5},
                                           NoGroupingCase{"minAboveMax", 100, 50, 16.0}),
                         [](const auto& info) { return std::string(info.param.name); });

// Zero times 16 stays zero, so the series must step from 0 to 1 by itself or it would never end.
// The next window, 16, exceeds 4. One MA seen in two passes gives the count of 2.
TEST_F(Group, WindowsZeroToFourUseZeroAndOne) {
  t_.opt.gp_win_min = 0;
  t_.opt.gp_win_max = 4;
  Add(100, {{100, 100, 100}});
  regroup_MA_list(f_->ForGroup());
  EXPECT_EQ(f_->counters.nb_align_postpros, 2);
  EXPECT_EQ(f_->group.window_size, 1);
}

TEST_F(Group, WindowSeriesStopsBeforeIntOverflow) {
  // 2^30 * 16 does not fit a 32-bit int: the series ends after that window.
  t_.opt.gp_win_min = 1 << 30;
  // The maximum is the largest int, so it cannot stop a 32-bit product: 2^30 * 16 = 2^34 would
  // wrap to 0 and the series would start over.
  t_.opt.gp_win_max = INT32_MAX;
  Add(100, {{100, 100, 100}});
  regroup_MA_list(f_->ForGroup());
  EXPECT_EQ(f_->counters.nb_align_postpros, 1);
  EXPECT_EQ(f_->group.window_size, 1 << 30);
}

// A producer looks at its best customer first, and when that one prefers another producer it gives
// up its other customers too. C2 therefore stays unjoined although it prefers P1 and their score
// of 115 beats 100.
TEST_F(Group, BestCustomerPreferringAnotherProducerDropsAllLinks) {
  t_.opt.gp_win_min = t_.opt.gp_win_max = 64;  // one pass
  // P1 -> C: g 5, D 139; P2 -> C: g 3, D 149 (C prefers P2).
  // P1 -> C2: g 1, shift 1, D 115; P2 -> C2: overlap 1, shift 1, D 110 (C2 prefers P1).
  MA* p1 = Add(100, {{100, 100, 100}});
  // P1 and P2 overlap by 50 letters, which costs 16 + 500, so these two never link to each other.
  // P2 ends at 202, after P1 at 200, which is why P1 retires first.
  MA* p2 = Add(100, {{150, 150, 52}});
  Add(80, {{205, 205, 80}});
  MA* c2 = Add(40, {{202, 201, 80}});
  regroup_MA_list(f_->ForGroup());

  // P1 retires first and gives up C and C2 alike; P2 then absorbs C and the call ends.
  EXPECT_EQ(List(), (std::vector<MA*>{p1, p2, c2}));
  EXPECT_EQ(p1->score, 100);
  EXPECT_EQ(p1->end_R, 200);
  ExpectSegs(p1->tuples, {{100, 100, 100}});
  // 100 + 80 - 16 - 5 * 3 = 149: the gap from 202 to 205 is 3 letters.
  EXPECT_EQ(p2->score, 149);
  EXPECT_EQ(p2->begin_R, 150);
  EXPECT_EQ(p2->end_L, 285);
  EXPECT_EQ(p2->end_R, 285);
  ExpectSegs(p2->tuples, {{150, 150, 52}, {205, 205, 80}});
  EXPECT_EQ(c2->score, 40);
  ExpectSegs(c2->tuples, {{202, 201, 80}});
  EXPECT_EQ(f_->counters.nb_align_linked, 1);
  // Linker visits: 1 + 2 + 3 + 4, and the joined MA meets itself and C2.
  EXPECT_EQ(f_->counters.nb_grouping_tests, 12);
  EXPECT_EQ(f_->counters.nb_align_postpros, 4);
}

// The window is wider than all the coordinates, so no MA falls behind it while the list is read
// and both pairs are still waiting at the end. One call of the deleter performs at most one join.
TEST_F(Group, JoinEndsTheDeleterCall) {
  t_.opt.gp_win_min = t_.opt.gp_win_max = 100000;  // one pass; only the final flush retires
  MA* a1 = Add(100, {{100, 100, 100}});
  Add(80, {{210, 210, 80}});
  MA* a2 = Add(100, {{1100, 1100, 100}});
  MA* b2 = Add(80, {{1210, 1210, 80}});
  regroup_MA_list(f_->ForGroup());
  // The first join ends the final flush; the second pair is cleared unjoined.
  EXPECT_EQ(List(), (std::vector<MA*>{a1, a2, b2}));
  EXPECT_EQ(a1->score, 114);
  EXPECT_EQ(a2->score, 100);
  EXPECT_EQ(b2->score, 80);
  EXPECT_EQ(f_->counters.nb_align_linked, 1);
}

// The same two pairs, but with a second window. Pass one joins the first pair, pass two starts
// from the three MAs left and joins the second, so a pass must work from the list its predecessor
// left.
TEST_F(Group, NextPassJoinsWhatTheFlushLeft) {
  t_.opt.gp_win_min = 100000;
  t_.opt.gp_win_max = 1600000;  // windows 100000 and 1600000
  MA* a1 = Add(100, {{100, 100, 100}});
  Add(80, {{210, 210, 80}});
  MA* a2 = Add(100, {{1100, 1100, 100}});
  Add(80, {{1210, 1210, 80}});
  regroup_MA_list(f_->ForGroup());
  EXPECT_EQ(List(), (std::vector<MA*>{a1, a2}));
  EXPECT_EQ(a1->score, 114);
  EXPECT_EQ(a2->score, 114);
  EXPECT_EQ(a2->end_R, 1290);
  EXPECT_EQ(f_->counters.nb_align_linked, 2);
}

// The producer ends at 200 and the customer begins at 195, so its tuple loses 5 letters at the
// front on both sequences: begin 200, size 75, same diagonal and same end 275. Without the cut
// those letters would be aligned twice.
TEST_F(Group, OverlappingCustomerIsCutAtTheSplice) {
  // Overlap of 5: b = -16 + 10 * (-5) = -66, D = 114.
  MA* a = Add(100, {{100, 100, 100}});
  Add(80, {{195, 195, 80}});
  regroup_MA_list(f_->ForGroup());
  ASSERT_EQ(List(), (std::vector<MA*>{a}));
  EXPECT_EQ(a->score, 114);
  EXPECT_EQ(a->end_R, 275);
  ExpectSegs(a->tuples, {{100, 100, 100}, {200, 200, 75}});
}

TEST_F(Group, JoinWithShiftedDiagonalDropsTuplesBeforeTheSplice) {
  // The customer starts 20 diagonals away and overlaps by 15 on the first sequence:
  // b = -16 - 4 * 20 - 10 * 15 = -246, D = 1754.
  MA* a = Add(1000, {{100, 100, 100}});
  // The customer's first tuple ends at 195 on the first sequence, before the producer's end at
  // 200, so it is dropped whole. The second begins exactly at 200 and is kept uncut.
  Add(1000, {{185, 205, 10}, {200, 220, 80}});
  t_.opt.gp_win_min = t_.opt.gp_win_max = 64;
  regroup_MA_list(f_->ForGroup());
  ASSERT_EQ(List(), (std::vector<MA*>{a}));
  EXPECT_EQ(a->score, 1754);
  EXPECT_EQ(a->end_L, 280);
  EXPECT_EQ(a->end_R, 300);
  ExpectSegs(a->tuples, {{100, 100, 100}, {200, 220, 80}});
}

// The extension cost limits how far apart diagonals may be, so zero must mean no limit and must
// not be used as a divisor.
TEST_F(Group, ZeroGapExtensionHasUnboundedDiagonalWindow) {
  t_.opt.gp_gap_extend = 0;
  t_.opt.gp_win_min = t_.opt.gp_win_max = 64;
  // 1000 diagonals apart: b = -16 + 0 - 5 * 10 = -66 since shifts cost nothing.
  MA* a = Add(100, {{100, 100, 100}});
  // The gaps are 1010 letters on the first sequence and 10 on the second; the smaller one is
  // charged, and the remaining 1000 are shift.
  Add(80, {{1210, 210, 80}});
  regroup_MA_list(f_->ForGroup());
  ASSERT_EQ(List(), (std::vector<MA*>{a}));
  EXPECT_EQ(a->score, 114);
}

// The term is open + extend * shift plus the cost of the smaller of the two gaps, at 5 per letter
// when positive and 10 per letter when negative. In the second case the gaps are -5 and 10: -16 -
// 60 - 50 = -126.
TEST_F(Group, JoinTerm) {
  MA p{}, c{};
  p.end_L = 200;
  p.end_R = 200;
  c.begin_L = 210;
  c.begin_R = 210;
  EXPECT_EQ(join_term(t_.opt, &p, &c), -66);
  c.begin_L = 195;  // overlap of 5 on the first sequence, shift 15
  EXPECT_EQ(join_term(t_.opt, &p, &c), -16 - 4 * 15 + 10 * -5);
}

struct SpliceCase {
  const char* name;
  std::vector<Seg> a, b;
  // fa counts along chain a and eb along chain b. A negative fa means that no splice point may be
  // found, and eb is then not looked at.
  int fa, eb;  // indexes of the splice tuples, -1 for none
};

class Splice : public ::testing::TestWithParam<SpliceCase> {};

// Compares tuple pointers rather than coordinates, so the function must return tuples of the given
// chains. Both chains are freed separately afterwards, which relies on find_splice_point only
// choosing tuples and not linking the chains together.
TEST_P(Splice, Point) {
  const SpliceCase& c = GetParam();
  Tuple* a = MakeChain(c.a);
  Tuple* b = MakeChain(c.b);
  Tuple* f = nullptr;
  Tuple* e = nullptr;
  const bool found = find_splice_point(a, b, &f, &e);
  if (c.fa < 0) {
    EXPECT_FALSE(found);
  } else {
    ASSERT_TRUE(found);
    Tuple* want_f = a;
    for (int i = 0; i < c.fa; ++i) want_f = want_f->next;
    Tuple* want_e = b;
    for (int i = 0; i < c.eb; ++i) want_e = want_e->next;
    EXPECT_EQ(f, want_f);
    EXPECT_EQ(e, want_e);
  }
  FreeTupleChain(a);
  FreeTupleChain(b);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Splice,
    ::testing::Values(
        SpliceCase{"gap", {{100, 100, 100}}, {{210, 210, 80}}, 0, 0},
        SpliceCase{"overlap", {{100, 100, 100}}, {{195, 195, 80}}, 0, 0},
        // A's first tuple ends after B's first on the first sequence: the first B tuple
        // ending after it on both is taken.
        SpliceCase{"firstEndsAfter", {{100, 100, 100}}, {{185, 205, 10}, {200, 220, 80}}, 0, 1},
        SpliceCase{"firstEndsAfterNone", {{100, 100, 100}}, {{185, 205, 10}}, -1, -1},
        // Products 100 then 100: the first stays.
        SpliceCase{
            "smallestProductFirst", {{0, 0, 10}, {60, 60, 10}}, {{20, 20, 10}, {80, 80, 10}}, 0, 0},
        // Products 100 then 25: the later one wins.
        SpliceCase{
            "smallestProductLater", {{0, 0, 10}, {60, 60, 10}}, {{20, 20, 10}, {75, 75, 10}}, 1, 1},
        // Product 990 * 990 is not below 524288.
        SpliceCase{"tooFar", {{0, 0, 10}}, {{1000, 1000, 10}}, -1, -1}),
    [](const auto& info) { return std::string(info.param.name); });

// --- the structures ---

MA* LoneMA(int32_t end_L, int32_t end_R) {
  // Sets just the two ends, which is all the queue and the tree need: the queue sorts by end_R and
  // the tree key is end_L - end_R. It has no tuple chain of its own, so the tests release it with
  // FreeMA.
  MA* m = NewMA();
  m->end_L = end_L;
  m->end_R = end_R;
  return m;
}

TEST(GroupTree, NearestEntryAndKeyOrder) {
  RegroupTree t{};
  std::vector<MA*> mas;
  const int32_t keys[] = {50, 10, 30, 70, 20, 60, 40};
  for (int32_t k : keys) {
    MA* m = LoneMA(k + 1000, 1000);
    mas.push_back(m);
    // The neighbour has to be looked up before the insertion, since afterwards the search would
    // return the new entry itself. new_data needs it to place the entry in the list that runs
    // through the keys in order. On the empty tree it is the first entry that has no neighbour.
    TreeEntry* n = tree_q_find_nearest(&t, k);
    bool created = false;
    TreeEntry* e = tree_q_insert(&t, k, &created);
    ASSERT_TRUE(created);
    new_data(e, n, m, nullptr);
  }
  EXPECT_EQ(tree_q_find_nearest(&t, 30)->key, 30);
  EXPECT_EQ(tree_q_find_nearest(&t, 35)->key, 30);  // greatest smaller
  EXPECT_EQ(tree_q_find_nearest(&t, 5)->key, 10);   // else smallest greater
  EXPECT_EQ(tree_q_find_nearest(&t, 99)->key, 70);
  // 0 is below all the keys, so the search falls back to the smallest greater one, 10, which is
  // the start of the key order.
  TreeEntry* lowest = tree_q_find_nearest(&t, 0);
  std::vector<int32_t> order;
  for (TreeEntry* e = lowest; e; e = e->next) order.push_back(e->key);
  EXPECT_EQ(order, (std::vector<int32_t>{10, 20, 30, 40, 50, 60, 70}));

  // Starts as true, so the check below passes only if the insertion of an existing key really
  // writes false.
  bool created = true;
  EXPECT_EQ(tree_q_insert(&t, 30, &created)->key, 30);
  EXPECT_FALSE(created);

  // Deleting the MA of key 30 removes its entry from the tree and from the key order.
  ProdAndCust* r = tree_q_delete(&t, mas[2]);
  ASSERT_NE(r, nullptr);
  // Deletion finds the entry through the MA's ends (1030 - 1000 = 30) and hands back the record,
  // which the caller must free. It was the only record under that key, so the entry itself goes as
  // well.
  EXPECT_EQ(r->ma, mas[2]);
  free_record(r);
  EXPECT_EQ(tree_q_find_nearest(&t, 30)->key, 20);
  order.clear();
  for (TreeEntry* e = tree_q_find_nearest(&t, 0); e; e = e->next) order.push_back(e->key);
  EXPECT_EQ(order, (std::vector<int32_t>{10, 20, 40, 50, 60, 70}));
  EXPECT_EQ(t.count, 6);

  // Frees the entries and the records in them, but not the MAs, which remain the test's to free.
  tree_q_free_all(&t);
  for (MA* m : mas) FreeMA(m);
}

TEST(GroupTree, ManyKeysStayBalancedAndOrdered) {
  RegroupTree t{};
  std::vector<MA*> mas;
  std::mt19937 rng(7);
  std::vector<int32_t> keys(3000);
  // Keys run from -4000 to 4997 in steps of 3, so negative differences are covered; adding 10000
  // keeps end_L positive while the key stays k.
  for (size_t i = 0; i < keys.size(); ++i) keys[i] = static_cast<int32_t>(i) * 3 - 4000;
  std::shuffle(keys.begin(), keys.end(), rng);
  for (int32_t k : keys) {
    MA* m = LoneMA(k + 10000, 10000);
    mas.push_back(m);
    TreeEntry* n = tree_q_find_nearest(&t, k);
    bool created = false;
    new_data(tree_q_insert(&t, k, &created), n, m, nullptr);
  }
  // An AVL tree of n nodes is at most about 1.44 log2(n) high: log2(3000) is about 11.6, which
  // gives 16.6. A tree that lost its balancing could grow far beyond that.
  EXPECT_LE(t.root->height, 18);  // 1.44 log2(3000)
  // Removes every second MA in shuffled order, so entries leave from leaves and inner nodes alike.
  // The odd positions of the same shuffled vector are then the expected survivors.
  for (size_t i = 0; i < mas.size(); i += 2) free_record(tree_q_delete(&t, mas[i]));
  std::vector<int32_t> order;
  // INT32_MIN is below all keys, so this finds the lowest entry, and following next must visit the
  // survivors in ascending order without touching a deleted one.
  for (TreeEntry* e = tree_q_find_nearest(&t, INT32_MIN); e; e = e->next) order.push_back(e->key);
  std::vector<int32_t> want;
  for (size_t i = 1; i < keys.size(); i += 2) want.push_back(keys[i]);
  std::sort(want.begin(), want.end());
  EXPECT_EQ(order, want);
  tree_q_free_all(&t);
  for (MA* m : mas) FreeMA(m);
}

// Pushes the ends 100, 300, 200, 200. The later of the two equal ends, d, goes before c, so that
// pop, which takes from the back, returns the older one first.
TEST(GroupQueue, SortedByDecreasingEndNewestFirstAmongEquals) {
  RecordList l{};
  MA* a = LoneMA(0, 100);
  MA* b = LoneMA(0, 300);
  MA* c = LoneMA(0, 200);
  MA* d = LoneMA(0, 200);
  for (MA* m : {a, b, c, d}) queue_push_and_sort_MA(&l, m, nullptr);
  std::vector<MA*> order;
  for (ProdAndCust* r = l.first; r; r = r->next) order.push_back(r->ma);
  EXPECT_EQ(order, (std::vector<MA*>{b, d, c, a}));
  // c sits between d and a, so both of its neighbours must be relinked; the pop that follows still
  // has to find a at the back.
  ProdAndCust* r = queue_extract_MA(&l, c);
  ASSERT_NE(r, nullptr);
  free_record(r);
  ProdAndCust* last = queue_pop(&l);
  EXPECT_EQ(last->ma, a);  // the smallest end is last
  free_record(last);
  while (ProdAndCust* p = queue_pop(&l)) free_record(p);
  for (MA* m : {a, b, c, d}) FreeMA(m);
}

// Q finds its places through the index of ends: after every push, pop and extraction its
// order is the one of the walked record list (ends drawn from few values, so ties abound).
TEST(GroupQueue, IndexedQueueKeepsTheWalkedOrder) {
  std::mt19937 rng(7);
  RegroupQueue q;
  RecordList l{};
  std::vector<MA*> mas;
  // Pairs the two records made for one push, since each structure owns its own. An entry has to
  // leave this vector when its records are freed, or a later step could extract a freed record.
  std::vector<std::pair<ProdAndCust*, ProdAndCust*>> present;  // (in q, in l)
  for (int step = 0; step < 3000; ++step) {
    // Six in ten steps push, two pop and two extract, so the queue grows while places are still
    // removed throughout. An empty queue forces a push, which keeps pop and extraction away from
    // it.
    const unsigned op = rng() % 10;
    if (op < 6 || present.empty()) {
      MA* m = LoneMA(0, static_cast<int32_t>(rng() % 40));
      mas.push_back(m);
      present.emplace_back(regroup_queue_push(&q, m), queue_push_and_sort_MA(&l, m, nullptr));
    } else if (op < 8) {
      ProdAndCust* a = regroup_queue_pop(&q);
      ProdAndCust* b = queue_pop(&l);
      ASSERT_EQ(a->ma, b->ma);
      std::erase_if(present, [a](const auto& p) { return p.first == a; });
      free_record(a);
      free_record(b);
    } else {
      const size_t k = rng() % present.size();
      // Extracts by record and not by end, so the right one of many equal ends must go. If it was
      // the first of its end, the index has to move on to the next one or drop that end.
      ASSERT_TRUE(regroup_queue_extract(&q, present[k].first));
      ASSERT_TRUE(queue_extract_record(&l, present[k].second));
      free_record(present[k].first);
      free_record(present[k].second);
      present.erase(present.begin() + static_cast<std::ptrdiff_t>(k));
    }
    const ProdAndCust* a = q.list.first;
    const ProdAndCust* b = l.first;
    // The loop stops at the shorter list, so the two null checks after it are what catches a
    // difference in length.
    for (; a && b; a = a->next, b = b->next) ASSERT_EQ(a->ma, b->ma) << "step " << step;
    ASSERT_EQ(a, nullptr);
    ASSERT_EQ(b, nullptr);
  }
  regroup_queue_clear(&q);
  // The index points at queue records, so clearing the queue must empty it too; an end left behind
  // would lead the next push to a freed record.
  EXPECT_TRUE(q.first_of_end.empty());
  while (ProdAndCust* p = queue_pop(&l)) free_record(p);
  for (MA* m : mas) FreeMA(m);
}

TEST(GroupTable, InsertKeepsBestFourAndDropsReverseLink) {
  // Records refer to each other through two tables of at most four links, sorted by falling score.
  // The fifth record is there to compete for a place in a full table.
  ProdAndCust owner{}, r[5]{};
  owner.customer = new_table("c", "t");
  owner.producer = new_table("p", "t");
  for (ProdAndCust& x : r) {
    x.customer = new_table("c", "t");
    x.producer = new_table("p", "t");
  }
  // owner's customers, each knowing owner as producer.
  const int32_t scores[] = {120, 150, 110, 130};
  for (int i = 0; i < 4; ++i) {
    // Every link is stored twice, in the producer's customer table and in the customer's producer
    // table. The last argument names the owner of the table, so an evicted record can be told to
    // drop its side.
    ASSERT_TRUE(table_MA_insert(owner.customer, &r[i], scores[i], &owner));
    table_MA_insert(r[i].producer, &owner, scores[i], &r[i]);
  }
  EXPECT_EQ(owner.customer->rec[0], &r[1]);
  EXPECT_EQ(owner.customer->score[3], 110);
  // Full: not better than the worst is refused.
  EXPECT_FALSE(table_MA_insert(owner.customer, &r[4], 110, &owner));
  // Better: the worst (r[2]) goes, and forgets owner as its producer.
  EXPECT_TRUE(table_MA_insert(owner.customer, &r[4], 140, &owner));
  // After 140 replaces 110 the order is 150, 140, 130, 120. r[0] shows that the survivors keep
  // their reverse link.
  EXPECT_EQ(owner.customer->n, 4);
  const ProdAndCust* want[] = {&r[1], &r[4], &r[3], &r[0]};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(owner.customer->rec[i], want[i]) << i;
  EXPECT_EQ(r[2].producer->n, 0);
  EXPECT_EQ(r[0].producer->n, 1);
  // Equal scores keep the older entry first.
  table_MA_delete(owner.customer, &r[4]);
  // The table now holds 150, 130 and 120. The new 130 goes behind the older 130 of r[3] and ahead
  // of 120.
  EXPECT_TRUE(table_MA_insert(owner.customer, &r[4], 130, &owner));
  EXPECT_EQ(owner.customer->rec[1], &r[3]);
  EXPECT_EQ(owner.customer->rec[2], &r[4]);
  free_table(owner.customer);
  free_table(owner.producer);
  for (ProdAndCust& x : r) {
    free_table(x.customer);
    free_table(x.producer);
  }
}

// --- messages ---

TEST(GroupMessages, ConsistencyWarnings) {
  // Runs in a child process so that the text on stderr can be compared exactly. The three calls
  // look for something absent, and each must warn and return, not end the program: the exit status
  // stays 0.
  auto res = vrim_test::RunInChild([] {
    LinkTable* t = new_table("c", "t");
    ProdAndCust x{};
    // Marks a progress line as unfinished, so the first warning begins with a newline. That
    // newline appears only once in the expected text, so the first message also has to clear the
    // mark.
    gv_progress_pending = 1;
    table_MA_delete(t, &x);
    RecordList l{};
    MA* m = LoneMA(5, 5);
    queue_extract_MA(&l, m);
    RegroupTree tree{};
    tree_q_delete(&tree, m);
  });
  EXPECT_EQ(res.status, 0);
  EXPECT_EQ(res.err,
            "\n* Warning : \"table_MA_delete() element not found\" \n"
            "* Warning : \"queue_extract_MA() : missing MA in the queue\" \n"
            "* Warning : \"tree_q_delete() searched element not found : data empty\" \n");
}

TEST(GroupMessages, TreePathLimits) {
  // A path beyond the limit ends the program with status 1, which is why a child is needed.
  // Ascending keys always go down the right side, so a limit of 2 is reached within four
  // insertions.
  auto ins = vrim_test::RunInChild([] {
    RegroupTree t{};
    t.avl_path_max = 2;
    bool created;
    for (int32_t k = 1; k <= 4; ++k) tree_q_insert(&t, k, &created);
  });
  EXPECT_EQ(ins.status, 1);
  // The message prints a backslash and the letter n as two characters inside the quotes, hence the
  // doubled backslash here. Its wording differs from that of the deletion error, so each is
  // compared in full.
  EXPECT_EQ(ins.err,
            "* Error : \"maximal avl tree heigh exceeded, (try with -w 0 parameter)\\n\" \n");

  auto del = vrim_test::RunInChild([] {
    RegroupTree t{};
    std::vector<MA*> mas;
    for (int32_t k = 1; k <= 3; ++k) {
      MA* m = LoneMA(k, 0);
      TreeEntry* n = tree_q_find_nearest(&t, k);
      bool created;
      new_data(tree_q_insert(&t, k, &created), n, m, nullptr);
      mas.push_back(m);
    }
    // Lowered only after the tree is built, so the insertions succeed and the deletion is what
    // meets the limit. Keys 1 to 3 balance to root 2, with the key to delete one level below it.
    t.avl_path_max = 1;
    tree_q_delete(&t, mas[0]);
  });
  EXPECT_EQ(del.status, 1);
  EXPECT_EQ(del.err, "* Error : \"maximal avltree heigh exceeded, (try with -w 0 parameter)\" \n");
}

// --- a dense random list: the structures stay consistent (no warning) ---

TEST_F(Group, DenseRandomListStaysConsistent) {
  // Warnings go to stderr, so an empty stderr is the real check here. The child reports broken
  // rules by writing there too, as gtest failures inside it would not reach the parent's results.
  auto res = vrim_test::RunInChild([this] {
    std::mt19937 rng(12345);
    seq2_.size = 200000;
    int64_t n = 0;
    // Chunks are added in ascending order, so each forms one run. Within a chunk the positions are
    // random, so the input is not sorted by position.
    for (int32_t chunk = 0; chunk < 3; ++chunk) {
      for (int i = 0; i < 1500; ++i) {
        const int32_t r = static_cast<int32_t>(rng() % 150000);
        const int32_t diag = static_cast<int32_t>(rng() % 40) - 20;
        // A positive diagonal larger than r would put the begin before the first sequence, so it
        // is held at 0; the actual diagonal is then smaller than the one drawn.
        const int32_t l = std::max(0, r - diag);
        std::vector<Seg> segs;
        int32_t pl = l, pr = r;
        const int parts = 1 + static_cast<int>(rng() % 3);
        for (int p = 0; p < parts; ++p) {
          const int32_t size = 5 + static_cast<int32_t>(rng() % 40);
          segs.push_back({pl, pr, size});
          const int32_t gap = static_cast<int32_t>(rng() % 8);
          // The first sequence advances by 0 to 2 letters more than the second, so the tuples of
          // one MA drift over nearby diagonals yet stay ordered and disjoint on both sequences.
          pl += size + gap + static_cast<int32_t>(rng() % 3);
          pr += size + gap;
        }
        Add(20 + static_cast<int32_t>(rng() % 300), segs, chunk);
        ++n;
      }
    }
    regroup_MA_list(f_->ForGroup());
    int64_t kept = 0;
    MA* last = nullptr;
    int32_t chunk = 0;
    for (MA* m = f_->assembly.list_MA_head; m; m = m->next) {
      ++kept;
      last = m;
      if (!m->tuples || m->chunk_R < chunk) std::fprintf(stderr, "bad MA\n");
      chunk = m->chunk_R;
      for (Tuple* t = m->tuples; t && t->next; t = t->next) {
        // Cutting at a splice may leave a tuple of size 0, which is accepted; a negative size or
        // an end that moves backwards is not.
        if (t->next->end_R < t->end_R || t->size < 0) std::fprintf(stderr, "bad tuple order\n");
      }
    }
    if (last != f_->assembly.list_MA_tail) std::fprintf(stderr, "bad tail\n");
    // Each join takes exactly one MA out of the list, so the number of joins must equal the MAs
    // missing at the end. A lost or doubly counted MA shows up here.
    if (f_->counters.nb_align_linked != n - kept) std::fprintf(stderr, "bad linked count\n");
    // Without any join the checks above would hold trivially, so a run that joined nothing counts
    // as a failure.
    if (f_->counters.nb_align_linked == 0) std::fprintf(stderr, "nothing joined\n");
    std::printf("%lld", static_cast<long long>(f_->counters.nb_align_linked));
  });
  EXPECT_EQ(res.status, 0);
  EXPECT_EQ(res.err, "");
}

}  // namespace
