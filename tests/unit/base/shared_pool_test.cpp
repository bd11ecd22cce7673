#include "base/shared_pool.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <thread>
#include <vector>

namespace vrim {
namespace {

struct Rec {
  int64_t a = 7;
  int64_t b = 0;
};

TEST(SharedPool, RecordsComeValueInitialised) {
  Rec* r = SharedPool<Rec>::Get("r", "Test()");
  EXPECT_EQ(r->a, 7);
  r->a = 1;
  SharedPool<Rec>::Put(r);
  Rec* s = SharedPool<Rec>::Get("r", "Test()");
  EXPECT_EQ(s->a, 7);
  SharedPool<Rec>::Put(s);
}

// One thread takes, another gives back: the taker reuses what comes back through the
// exchange instead of growing without end.
TEST(SharedPool, RecordsFreedOnAnotherThreadAreReused) {
  constexpr int kRounds = 40;
  constexpr int kPerRound = 5000;
  std::set<Rec*> seen;
  for (int round = 0; round < kRounds; ++round) {
    std::vector<Rec*> taken;
    for (int i = 0; i < kPerRound; ++i) taken.push_back(SharedPool<Rec>::Get("r", "Test()"));
    for (Rec* r : taken) seen.insert(r);
    std::thread giver([&] {
      for (Rec* r : taken) SharedPool<Rec>::Put(r);
    });
    giver.join();
  }
#ifndef VRIM_NO_POOL
  // Without the exchange every round would take new records: 200,000 in all.
  EXPECT_LT(seen.size(), size_t{4} * kPerRound);
#endif
}

}  // namespace
}  // namespace vrim
