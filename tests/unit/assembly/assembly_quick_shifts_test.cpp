// The cheap extensions with the vector search of their shifts against the serial loop alone,
// on random anchors.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

#include "assembly/quick_shifts.h"
#include "assembly_test_setup.h"
#include "sequence/score_matrix.h"

namespace {

using namespace vrim;

struct Outcome {
  int32_t best, p1, p2;
  bool operator==(const Outcome&) const = default;
};

class QuickShiftsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    vrim_test::SetDefaultAssemblyScoring(t_);
    f_ = t_.MakeStrand();
  }
  void SetDelta(int32_t delta) { t_.SetDistances(20, delta); }

  // Random anchors in two related sequences (or one, for self comparisons); returns false at
  // the first difference between the two forms.
  bool CompareRandomAnchors(std::mt19937& rng, int count) {
    for (int n = 0; n < count; ++n) {
      const int kind = rng() % 5 == 0 ? 32 : rng() % 5 == 0 ? 16 : 4;
      const int32_t len = 200 + static_cast<int32_t>(rng() % 400);
      std::vector<uint8_t> a(len), b(len);
      for (auto& c : a) c = static_cast<uint8_t>(rng() % kind);
      // b is a with substitutions and a few shifted stretches, so that runs go on and other
      // shifts than 0 pay.
      const int sub = static_cast<int>(rng() % 60);
      for (int32_t i = 0; i < len; ++i) {
        const int32_t from =
            std::clamp<int32_t>(i + static_cast<int32_t>(rng() % 3) - 1, 0, len - 1);
        b[i] = static_cast<int>(rng() % 100) < sub ? static_cast<uint8_t>(rng() % kind)
               : rng() % 8 == 0                    ? a[from]
                                                   : a[i];
      }
      const bool self = rng() % 6 == 0;
      const uint8_t* second = self ? a.data() : b.data();
      const int32_t mid = len / 2;
      const int32_t p1 = mid + static_cast<int32_t>(rng() % 21) - 10;
      const int32_t p2 = self ? p1 + static_cast<int32_t>(rng() % 15) - 7 : mid;
      const int32_t room1 = static_cast<int32_t>(rng() % (mid - 20));
      const int32_t room2 = static_cast<int32_t>(rng() % (mid - 20));
      const int32_t X = static_cast<int32_t>(rng() % 60);
      // An incoming best is 0 in assembly; above it, or below -X, the shifts are searched
      // from another state.
      const int32_t best0 = rng() % 3 == 0   ? static_cast<int32_t>(rng() % 30)
                            : rng() % 6 == 0 ? -static_cast<int32_t>(rng() % 90)
                                             : 0;
      for (int dir = 0; dir < 2; ++dir) {
        Outcome got[2];
        for (int vector = 0; vector < 2; ++vector) {
          Outcome& o = got[vector];
          o = {best0, -1, -1};
          if (dir == 0)
            ExtendEndQuickWith(vector, t_.run, a.data(), p1, room1, second, p2, room2, X, o.best,
                               o.p1, o.p2, &f_->assembly);
          else
            ExtendBeginQuickWith(vector, t_.run, a.data(), p1, room1, second, p2, room2, X, o.best,
                                 o.p1, o.p2, &f_->assembly);
        }
        EXPECT_EQ(got[0], got[1]) << "anchor " << n << (dir == 0 ? " (end)" : " (begin)");
        if (!(got[0] == got[1])) return false;
      }
    }
    return true;
  }

  vrim_test::TestRun t_;
  std::unique_ptr<Strand> f_;
};

TEST_F(QuickShiftsTest, VectorSearchOfTheShiftsChangesNothing) {
  std::mt19937 rng(7321);
  for (int preset = 0; preset < 5; ++preset) {
    ApplyMatrixPreset(t_.opt, preset);
    t_.Derive();
    for (int32_t delta : {0, 1, 4, 6, 7, 8}) {
      SetDelta(delta);
      ASSERT_TRUE(CompareRandomAnchors(rng, 600)) << "preset " << preset << ", delta " << delta;
    }
  }
  const int32_t asym[16] = {6, -5, -2, -7, -3, 4, -6, -1, -2, -8, 5, -4, -6, -3, -2, 7};
  ComputeScoreMatrix16(t_.opt, asym);
  t_.Derive();
  SetDelta(6);
  ASSERT_TRUE(CompareRandomAnchors(rng, 3000)) << "asymmetric matrix";
}

}  // namespace
