// Tuple and chain records: removal with tail correction, freeing runs of tuples, the -O
// rule and the tuple print form.
#include <gtest/gtest.h>

#include "base/messages.h"
#include "child_run.h"
#include "search_test_util.h"

namespace search_test {
namespace {

using vrim::CreateTuple;
using vrim::CreateTupleList;
using vrim::RemoveTupleList;

TEST(TupleList, RemovingTheTailMovesTheTailBack) {
  TupleList* head = CreateTupleList();
  TupleList* a = CreateTupleList();
  TupleList* b = CreateTupleList();
  TupleList* c = CreateTupleList();
  head->next = a;
  a->next = b;
  b->next = c;
  b->tuples = CreateTuple();
  b->tuples->next = CreateTuple();
  TupleList* tail = c;

  // A middle chain: its tuples go with it, the tail stays.
  TupleList* cur = b;
  TupleList* prev = a;
  RemoveTupleList(cur, prev, tail);
  EXPECT_EQ(cur, c);
  EXPECT_EQ(a->next, c);
  EXPECT_EQ(tail, c);

  // The tail chain: the tail moves back to the previous one.
  RemoveTupleList(cur, prev, tail);
  EXPECT_EQ(cur, nullptr);
  EXPECT_EQ(a->next, nullptr);
  EXPECT_EQ(tail, a);

  prev = head;
  cur = a;
  RemoveTupleList(cur, prev, tail);
  EXPECT_EQ(tail, head);
  EXPECT_EQ(head->next, nullptr);
  TupleList before{head, nullptr};
  prev = &before;
  cur = head;
  RemoveTupleList(cur, prev, tail);  // the head itself, with a stand-in before it
  EXPECT_EQ(tail, &before);
}

TEST(TupleList, FreeTuplesRelinksAroundTheRun) {
  TupleList* list = CreateTupleList();
  Tuple* t[4];
  for (int i = 3; i >= 0; --i) {
    t[i] = CreateTuple();
    t[i]->end_R = i;
    t[i]->next = list->tuples;
    list->tuples = t[i];
  }
  vrim::FreeTuples(list, t[0], t[1], t[2]);
  EXPECT_EQ(t[0]->next, t[3]);
  vrim::FreeTuples(list, nullptr, t[0], t[0]);
  EXPECT_EQ(list->tuples, t[3]);
  vrim::FreeTuples(list, nullptr, t[3], t[3]);
  EXPECT_EQ(list->tuples, nullptr);
  TupleList* l = list;
  TupleList before{list, nullptr};
  TupleList* p = &before;
  TupleList* tl_tail = list;
  RemoveTupleList(l, p, tl_tail);
}

const char kWarning[] =
    "* Warning : \"-O limit reached => increasing score threshold\" \n"
    "  the ungapped score threshold is now set to ";

TEST_F(SearchTest, OLimitRaisesTheThresholdToTheTopOfTheClass) {
  t_.opt.gp_nbO = 1;
  f_->limits.ungapped_threshold = 0;
  const auto r = vrim_test::RunInChild([&] {
    vrim::UpdateTUcount(t_.opt, f_->limits, 5);  // class 3 (4..7), first: nothing
    vrim::UpdateTUcount(t_.opt, f_->limits, 6);  // class 3 again: threshold 7
    std::fprintf(stderr, "[%d]", f_->limits.ungapped_threshold);
    vrim::UpdateTUcount(t_.opt, f_->limits, 4);  // class 3, threshold already 7: nothing
    vrim::UpdateTUcount(t_.opt, f_->limits, 0);  // class 0, b = 0: never
    vrim::UpdateTUcount(t_.opt, f_->limits, -3);
    vrim::UpdateTUcount(t_.opt, f_->limits, 0);
    vrim::gv_progress_pending = 1;
    vrim::UpdateTUcount(t_.opt, f_->limits, 8);   // class 4 (8..15)
    vrim::UpdateTUcount(t_.opt, f_->limits, 15);  // raises to 15, after a second newline
    std::fprintf(stderr, "[%d %d %d %d]", f_->limits.ungapped_threshold, f_->limits.TUcount[0],
                 f_->limits.TUcount[3], f_->limits.TUcount[4]);
    std::fprintf(stderr, "{%d}", vrim::gv_progress_pending.load());
  });
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err,
            std::string("\n") + kWarning + "7\n[7]" + "\n\n" + kWarning + "15\n[15 3 3 2]{0}");
}

TEST_F(SearchTest, OLimitCountsBeforeTheIncrement) {
  t_.opt.gp_nbO = 3;
  f_->limits.ungapped_threshold = 10;
  const auto r = vrim_test::RunInChild([&] {
    for (int i = 0; i < 3; ++i) vrim::UpdateTUcount(t_.opt, f_->limits, 100);  // class 7 (64..127)
    std::fprintf(stderr, "[%d]", f_->limits.ungapped_threshold);
    vrim::UpdateTUcount(t_.opt, f_->limits, 64);  // the fourth: 3 before it
    std::fprintf(stderr, "[%d]", f_->limits.ungapped_threshold);
    vrim::UpdateTUcount(t_.opt, f_->limits, 3);  // class 2: threshold 127 is not below 3
    std::fprintf(stderr, "[%d]", f_->limits.ungapped_threshold);
  });
  EXPECT_EQ(r.err, std::string("[10]\n") + kWarning + "127\n[127][127]");
}

TEST_F(SearchTest, ScanAcceptsOnlyScoresAboveARaisedThreshold) {
  // The isolated ACGT pair extends to a score of 20 (see the scan tests): with the
  // threshold raised to 2^4 - 1 = 15 it passes, at 2^5 - 1 = 31 it does not.
  for (const auto& [score, chain] : std::vector<std::pair<int32_t, bool>>{{8, true}, {16, false}}) {
    InitFeature();
    t_.opt.gp_nbO = 1;
    t_.opt.gp_hitcriterion = 1;
    vrim::UpdateTUcount(t_.opt, f_->limits, score);
    ::testing::internal::CaptureStderr();
    vrim::UpdateTUcount(t_.opt, f_->limits, score);
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(f_->limits.ungapped_threshold, 2 * score - 1);
    ScanSelf(Letters(Ns(10) + "ACGT" + Ns(20) + "ACGT" + Ns(10)));
    EXPECT_EQ(f_->counters.nb_chains_built, chain ? 1 : 0) << score;
  }
}

TEST(TuplePrint, Format) {
  Tuple t{nullptr, 100, 20, 10};
  const auto r = vrim_test::RunInChild([&] { vrim::PrintTuple(&t); });
  EXPECT_EQ(r.err,
            "\t tuple : [(TBL:       70,TEL:       80),(TBR:       90,TBL:      100)] \t diag : "
            "       20 \t size :        10 \n");
}

// The classes that can raise a threshold: exactly those whose top lies above it.
TEST(ScoreClassesTest, FirstClassAboveIsTheFirstTopAboveTheThreshold) {
  std::vector<int32_t> thresholds{INT32_MIN, -100, -1, 0, 1, 2, 3, 4, INT32_MAX - 1, INT32_MAX};
  for (int i = 1; i < 32; ++i) {
    const int32_t top = vrim::ScoreClassTop(i);
    thresholds.insert(thresholds.end(), {top - 1, top, top + (top < INT32_MAX ? 1 : 0)});
  }
  for (const int32_t t : thresholds) {
    int want = 32;
    for (int i = 31; i >= 0; --i) {
      if (vrim::ScoreClassTop(i) > t) want = i;
    }
    EXPECT_EQ(vrim::FirstClassAbove(t), want) << "threshold " << t;
  }
}

}  // namespace
}  // namespace search_test
