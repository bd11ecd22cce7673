// The gapped X-drop extension past the chains: its best cell, its path's blocks, both
// directions, the self-pair rule and the stop; and the list pass that extends MAs and drops
// those that lie on an alignment extended before.
#include "post/extend.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "assembly/ma.h"
#include "search/tuple.h"
#include "sequence/codes.h"
#include "test_run.h"

using namespace vrim;

namespace {

using vrim_test::Codes;

std::string RandomLetters(std::mt19937& rng, size_t n) {
  std::string s;
  for (size_t i = 0; i < n; ++i) s.push_back("ACGT"[rng() % 4]);
  return s;
}

class Extend : public ::testing::Test {
 protected:
  void SetUp() override { t_.SetScoring(5, -4, -3, -4, -16, -4); }
  int32_t Run(const std::string& a, const std::string& b, int32_t l0, int32_t r0, int dir,
              int32_t x, bool same = false) {
    L_ = Codes(a);
    R_ = same ? L_ : Codes(b);
    const uint8_t* R = same ? L_.data() : R_.data();
    const int32_t l_end = dir > 0 ? static_cast<int32_t>(L_.size()) : 0;
    const int32_t r_end = dir > 0 ? static_cast<int32_t>(R_.size()) : 0;
    return XDropExtend(t_.run, L_.data(), l0, l_end, R, r0, r_end, dir, x, same, w_, dl_, dr_,
                       blocks_);
  }
  vrim_test::TestRun t_;
  ExtendState w_;
  std::vector<uint8_t> L_, R_;
  int32_t dl_ = 0, dr_ = 0;
  std::vector<XDropBlock> blocks_;
};

// Identical letters, then letters that never match: the best cell ends the shared stretch,
// one block.
TEST_F(Extend, SharedStretchIsOneBlock) {
  std::mt19937 rng(1);
  const std::string shared = RandomLetters(rng, 300);
  const std::string a = shared + std::string(200, 'A');
  const std::string b = shared + std::string(200, 'C');
  EXPECT_EQ(Run(a, b, 0, 0, 1, 100), 5 * 300);
  EXPECT_EQ(dl_, 300);
  EXPECT_EQ(dr_, 300);
  ASSERT_EQ(blocks_.size(), 1u);
  EXPECT_EQ(blocks_[0].l, 0);
  EXPECT_EQ(blocks_[0].r, 0);
  EXPECT_EQ(blocks_[0].len, 300);
}

// Three letters inserted in the second sequence after 100 shared ones: two blocks, the
// second on the diagonal three further, the gap costing open + 2 extensions. The letters
// around the insertion differ from its ends, so the gap has one place.
TEST_F(Extend, InsertionSplitsTheBlocks) {
  std::mt19937 rng(2);
  const std::string x = RandomLetters(rng, 99) + "C", y = "C" + RandomLetters(rng, 149);
  const std::string a = x + y;
  const std::string b = x + "GTA" + y;
  EXPECT_EQ(Run(a, b, 0, 0, 1, 100), 5 * 250 - 16 - 2 * 4);
  ASSERT_EQ(blocks_.size(), 2u);
  EXPECT_EQ(blocks_[0].len, 100);
  EXPECT_EQ(blocks_[1].l, 100);
  EXPECT_EQ(blocks_[1].r, 103);
  EXPECT_EQ(blocks_[1].len, 150);
  EXPECT_EQ(dl_, 250);
  EXPECT_EQ(dr_, 253);
}

// Backwards from the end: the same alignment, its blocks given from their last letter.
TEST_F(Extend, BackwardMirrorsForward) {
  std::mt19937 rng(3);
  const std::string x = RandomLetters(rng, 119) + "C", y = "C" + RandomLetters(rng, 79);
  const std::string a = std::string(50, 'A') + x + y;
  const std::string b = std::string(70, 'C') + x + "TT" + y;
  const int32_t la = static_cast<int32_t>(a.size()), lb = static_cast<int32_t>(b.size());
  EXPECT_EQ(Run(a, b, la, lb, -1, 100), 5 * 200 - 16 - 4);
  ASSERT_EQ(blocks_.size(), 2u);
  EXPECT_EQ(blocks_[0].l, la - 1);
  EXPECT_EQ(blocks_[0].r, lb - 1);
  EXPECT_EQ(blocks_[0].len, 80);
  EXPECT_EQ(blocks_[1].l, la - 81);
  EXPECT_EQ(blocks_[1].r, lb - 83);
  EXPECT_EQ(blocks_[1].len, 120);
  EXPECT_EQ(dl_, 200);
  EXPECT_EQ(dr_, 202);
}

// A stretch of mismatches deeper than X ends the extension before it; a shallower one is
// crossed.
TEST_F(Extend, XDropDecidesWhetherAStretchIsCrossed) {
  std::mt19937 rng(4);
  const std::string x = RandomLetters(rng, 100), y = RandomLetters(rng, 100);
  std::string bad_a(30, 'A'), bad_b(30, 'C');  // 30 transversions: -120
  const std::string a = x + bad_a + y, b = x + bad_b + y;
  EXPECT_EQ(Run(a, b, 0, 0, 1, 100), 500);
  EXPECT_EQ(dl_, 100);
  EXPECT_EQ(Run(a, b, 0, 0, 1, 150), 1000 - 120);
  EXPECT_EQ(dl_, 230);
}

// One array on both sides: a position is never paired with itself, so a run on the main
// diagonal gains nothing, and a tandem copy is found beside it.
TEST_F(Extend, SelfPairsAreForbidden) {
  std::mt19937 rng(5);
  const std::string unit = RandomLetters(rng, 60);
  const std::string s = unit + unit + RandomLetters(rng, 40);
  EXPECT_EQ(Run(s, s, 0, 0, 1, 10, true), 0);
  EXPECT_GE(Run(s, s, 0, 60, 1, 10, true), 5 * 60);
  ASSERT_FALSE(blocks_.empty());
  EXPECT_EQ(blocks_[0].r - blocks_[0].l, 60);
}

// A stop that answers yes ends the extension at its best cell so far, after a few rows.
TEST_F(Extend, StopEndsEarly) {
  std::mt19937 rng(6);
  const std::string s = RandomLetters(rng, 2000);
  L_ = Codes(s);
  R_ = L_;
  const int32_t n = static_cast<int32_t>(s.size());
  const int32_t gain = XDropExtend(t_.run, L_.data(), 0, n, R_.data(), 0, n, 1, 100, false, w_, dl_,
                                   dr_, blocks_, [](int32_t l, int32_t) { return l >= 500; });
  EXPECT_GT(dl_, 490);
  EXPECT_LT(dl_, 600);
  EXPECT_EQ(gain, 5 * dl_);
}

// Two MAs on one alignment with a gap of unrelated letters between: the better one is
// extended across the gap and over the other, which leaves the list.
TEST_F(Extend, ListPassExtendsTheBestAndDropsWhatItCovers) {
  std::mt19937 rng(7);
  const std::string x = RandomLetters(rng, 400), y = RandomLetters(rng, 400);
  const std::string mid_a = RandomLetters(rng, 6), mid_b = RandomLetters(rng, 6);
  const std::string a = x + mid_a + y, b = x + mid_b + y;
  const std::vector<uint8_t> L = Codes(a), R = Codes(b);
  t_.opt.gp_extend_xdrop = 100;
  AssemblyState list;
  auto make = [](int32_t begin, int32_t end, int32_t score) {
    MA* m = NewMA();
    *m = MA{};
    Tuple* t = CreateTuple();
    t->next = nullptr;
    t->end_R = end;
    t->diag = 0;
    t->size = end - begin;
    m->tuples = m->last_tuple = t;
    m->begin_L = m->begin_R = begin;
    m->end_L = m->end_R = end;
    m->score = score;
    return m;
  };
  MA* weak = make(100, 200, 500);
  MA* strong = make(500, 700, 1000);
  weak->next = strong;
  list.list_MA_head = weak;
  list.list_MA_tail = strong;
  ExtendState w;
  const int32_t chunkstart[] = {0}, chunksize[] = {static_cast<int32_t>(R.size())};
  const ExtendStrand f{&t_.run, &list, &w};
  ExtendMAList(f, L.data(), static_cast<int32_t>(L.size()), R.data(), chunkstart, chunksize);
  ASSERT_EQ(list.list_MA_head, strong);
  EXPECT_EQ(strong->next, nullptr);
  EXPECT_EQ(list.list_MA_tail, strong);
  EXPECT_EQ(strong->begin_L, 0);
  EXPECT_EQ(strong->end_L, 806);
  EXPECT_EQ(strong->end_R, 806);
  int32_t covered = 0;
  const Tuple* last = nullptr;
  for (const Tuple* t = strong->tuples; t; t = t->next) {
    covered += t->size;
    if (last) {
      EXPECT_GE(t->end_R - t->size, last->end_R);  // ordered, disjoint
    }
    last = t;
  }
  EXPECT_EQ(last, strong->last_tuple);
  EXPECT_GE(covered, 800);
  FreeMAWithTuples(strong);
}

}  // namespace
