// The table of the cells' tuples against a plain map, on random work shaped like a scan's:
// cells set (a new tuple each time) and cleared, looked up while set, chains leaving with
// the cell of each tuple, sweeps, and at the end every tuple's cell dropped.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <random>
#include <set>
#include <vector>

#include "search/live_tuples.h"

namespace {

using vrim::LiveTuples;
using vrim::Tuple;

struct Model {
  std::vector<uint64_t> live;
  std::map<int32_t, const Tuple*> current;  // cell -> the tuple it names while set
  bool Bit(int32_t c) const { return (live[c >> 6] >> (c & 63)) & 1; }
  void SetBit(int32_t c) { live[c >> 6] |= uint64_t{1} << (c & 63); }
  void ClearBit(int32_t c) { live[c >> 6] &= ~(uint64_t{1} << (c & 63)); }
};

// cells: how many distinct cells the work uses (few: long probes and many reuses; many:
// the table grows); steps: operations.
void RunRandomWork(uint32_t seed, int32_t cells, int steps) {
  std::mt19937 rng(seed);
  Model m;
  m.live.assign(static_cast<size_t>(cells) / 64 + 1, 0);
  LiveTuples table;
  table.Init(m.live.data());
  std::vector<std::unique_ptr<Tuple>> made;
  std::set<const Tuple*> in_chains;  // tuples whose chain has not left
  auto cell_of = [](const Tuple* t) { return t->diag; };
  for (int step = 0; step < steps; ++step) {
    const int32_t c = static_cast<int32_t>(rng() % static_cast<uint32_t>(cells));
    const uint32_t op = rng() % 100;
    if (op < 40) {
      // A new tuple on cell c.
      made.push_back(std::make_unique<Tuple>(Tuple{nullptr, 0, c, 0}));
      Tuple* t = made.back().get();
      table.Set(c, t);
      m.SetBit(c);
      m.current[c] = t;
      in_chains.insert(t);
    } else if (op < 60) {
      m.ClearBit(c);  // a lone hit
    } else if (op < 90) {
      if (m.Bit(c)) {
        ASSERT_EQ(table.Get(c), m.current[c]) << "step " << step;
      }
    } else if (op < 99) {
      // A chain of up to 8 tuples leaves.
      for (int k = 0; k < 8 && !in_chains.empty(); ++k) {
        auto it = in_chains.begin();
        std::advance(it, rng() % in_chains.size());
        const Tuple* u = *it;
        in_chains.erase(it);
        // As the flush does: only a set cell may name u.
        const int32_t uc = cell_of(u);
        if (!m.Bit(uc)) continue;
        const bool was_current = m.current[uc] == u;
        ASSERT_EQ(table.Forget(uc, u), was_current) << "step " << step;
        if (was_current) m.ClearBit(uc);
      }
    } else {
      table.Sweep();
    }
  }
  for (int32_t c = 0; c < cells; ++c) {
    if (m.Bit(c)) {
      EXPECT_EQ(table.Get(c), m.current[c]) << c;
    }
  }
  // Every entry names a tuple whose chain has not left: dropping their cells empties it.
  table.Sweep();
  EXPECT_LE(table.size(), in_chains.size());
  for (const Tuple* u : in_chains) table.Drop(cell_of(u));
  EXPECT_EQ(table.size(), 0u);
  table.Release();
}

TEST(LiveTuples, AgreesWithAMapOnFewCells) {
  for (uint32_t seed = 1; seed <= 20; ++seed) RunRandomWork(seed, 64, 20000);
}

TEST(LiveTuples, AgreesWithAMapWhileGrowing) {
  for (uint32_t seed = 1; seed <= 5; ++seed) RunRandomWork(seed, 1 << 20, 60000);
}

// A cell set again while its first entry still waits for its slot, then cleared: the
// waiting entry is not entered, and the older one is marked when its chain leaves.
TEST(LiveTuples, ACellSetTwiceNamesTheLatest) {
  std::vector<uint64_t> live(2, 0);
  LiveTuples table;
  table.Init(live.data());
  Tuple a{nullptr, 0, 5, 0}, b{nullptr, 0, 5, 0};
  table.Set(5, &a);
  EXPECT_EQ(table.Get(5), &a);
  table.Set(5, &b);
  EXPECT_EQ(table.Get(5), &b);
  EXPECT_FALSE(table.Forget(5, &a));
  EXPECT_TRUE(table.Forget(5, &b));
  table.Sweep();
  EXPECT_EQ(table.size(), 0u);
  table.Release();
}

}  // namespace
