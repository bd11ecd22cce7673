// The isolation test of the gathered hits: every hit that has another hit within reach
// positions on a diagonal within delta of its own is marked (the scan must see it), whatever
// the windows the same thread marked before; sparse hits are mostly left unmarked.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <vector>

#include "search/scan_ahead.h"

namespace search_test {
namespace {

using vrim::scan_internal::MarkNear;
using vrim::scan_internal::WindowHit;

// Hits of positions [from, from + len) in scan order: per position a few random diagonals
// in [0, diags), and now and then a run of hits on nearby diagonals (a chain).
std::vector<WindowHit> Hits(std::mt19937& rng, int32_t from, int32_t len, int32_t diags,
                            int32_t per_position) {
  std::vector<WindowHit> hits;
  int32_t chain_diag = -1;
  for (int32_t p = from; p < from + len; ++p) {
    if (rng() % 200 == 0) chain_diag = static_cast<int32_t>(rng() % diags);
    const int32_t n = static_cast<int32_t>(rng() % (2 * per_position + 1));
    for (int32_t k = 0; k < n; ++k)
      hits.push_back(WindowHit{p, k & 1, static_cast<int32_t>(rng() % diags)});
    if (chain_diag >= 0 && rng() % 4 == 0) {
      chain_diag = std::max(0, chain_diag + static_cast<int32_t>(rng() % 5) - 2);
      hits.push_back(WindowHit{p, 0, chain_diag});
    }
  }
  return hits;
}

bool HasNeighbour(const std::vector<WindowHit>& hits, size_t i, int32_t reach, int32_t delta) {
  for (size_t k = 0; k < hits.size(); ++k) {
    if (k != i && std::abs(hits[k].p - hits[i].p) <= reach &&
        std::abs(hits[k].diag - hits[i].diag) <= delta)
      return true;
  }
  return false;
}

struct IsolationCase {
  int32_t reach;
  int32_t delta;
  int shift;
  int32_t diags;
  int32_t per_position;
};

class IsolationTest : public ::testing::TestWithParam<IsolationCase> {};

TEST_P(IsolationTest, EveryHitWithANeighbourIsMarked) {
  const IsolationCase c = GetParam();
  std::mt19937 rng(static_cast<uint32_t>(c.reach * 31 + c.delta));
  int64_t marked = 0, near = 0, total = 0;
  // Windows one after the other on this thread, some at positions 2^16 apart, some at the
  // same positions (as the two strands' blocks are); odd starts look from the first hit.
  const int32_t starts[] = {0, 70001, 70000, 5001, 70000 + 65536, 3 * 65536 - 101, 123456};
  for (const int32_t from : starts) {
    const std::vector<WindowHit> hits = Hits(rng, from, 1500, c.diags, c.per_position);
    // From the first hit on, and (as for a block after its leading margin) from a third in.
    const size_t look_from = from % 2 ? 0 : hits.size() / 3;
    std::vector<uint8_t> marks;
    MarkNear(hits, c.reach, c.shift, marks, look_from);
    ASSERT_EQ(marks.size(), hits.size());
    for (size_t i = look_from; i < hits.size(); ++i) {
      const bool has = HasNeighbour(hits, i, c.reach, c.delta);
      if (has) {
        ASSERT_TRUE(marks[i]) << "hit " << i << " at " << hits[i].p;
      }
      near += has;
      marked += marks[i];
    }
    total += static_cast<int64_t>(hits.size());
  }
  // Sparse hits: few marks beside the real neighbours.
  if (c.diags >= 1000000) {
    EXPECT_LT(marked - near, total / 4);
  }
}

INSTANTIATE_TEST_SUITE_P(Shapes, IsolationTest,
                         ::testing::Values(IsolationCase{140, 6, 3, 4000000, 8},
                                           IsolationCase{140, 6, 3, 3000, 4},
                                           IsolationCase{20, 0, 0, 500, 2},
                                           IsolationCase{1000, 7, 3, 2000000, 3},
                                           IsolationCase{60, 2, 1, 1000000, 6}));

// More hits within reach than a slot's index bits tell apart (a repeat): every hit is kept.
TEST(IsolationTest, ARepeatKeepsEveryHit) {
  std::mt19937 rng(5);
  std::vector<WindowHit> hits;
  for (int32_t p = 0; p < 10; ++p)
    for (int32_t k = 0; k < 7000; ++k)
      hits.push_back(WindowHit{p, 0, static_cast<int32_t>(rng() % 100000000)});
  std::vector<uint8_t> marks;
  MarkNear(hits, 20, 3, marks);
  ASSERT_EQ(marks.size(), hits.size());
  for (const uint8_t m : marks) ASSERT_TRUE(m);
}

TEST(IsolationTest, NoHitsNoMarks) {
  std::vector<uint8_t> marks(3, 1);
  MarkNear({}, 100, 3, marks);
  EXPECT_TRUE(marks.empty());
}

}  // namespace
}  // namespace search_test
