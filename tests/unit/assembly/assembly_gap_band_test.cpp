// The vector form of the gap alignment's band against the plain one on random jobs.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

#include "assembly/byte_scores.h"
#include "assembly/gap_band.h"
#include "assembly/kernels.h"
#include "assembly_test_setup.h"
#include "base/int_table.h"
#include "base/simd.h"
#include "sequence/score_matrix.h"

namespace {

using namespace vrim;

// Letters of a random kind: nucleotides only, any upper-case code, or any code.
uint8_t RandomLetter(std::mt19937& rng, int kind) {
  const int n = kind == 0 ? 4 : kind == 1 ? 16 : 32;
  return static_cast<uint8_t>(rng() % n);
}

// A copy of src with substitutions and indels at the given rates (in percent).
std::vector<uint8_t> Mutate(std::mt19937& rng, const std::vector<uint8_t>& src, int sub, int indel,
                            int kind) {
  std::vector<uint8_t> out;
  for (uint8_t c : src) {
    const int r = static_cast<int>(rng() % 100);
    if (r < indel / 2) continue;
    if (r < indel) out.push_back(RandomLetter(rng, kind));
    out.push_back(static_cast<int>(rng() % 100) < sub ? RandomLetter(rng, kind) : c);
  }
  return out;
}

// Values made only from minus infinity differ between the two forms (and never decide
// anything): both are far below every real score.
bool SameValue(int32_t a, int32_t b) {
  return a == b || (a < ALIGN_MINUS_INF / 2 && b < ALIGN_MINUS_INF / 2);
}

class GapBandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    vrim_test::SetDefaultAssemblyScoring(t_);
    f_ = t_.MakeStrand();
  }
  void SetDelta(int32_t delta) { t_.SetDistances(20, delta); }

  // Runs `count` random jobs under the current scoring, with limits in (-max_drop, 0];
  // returns how many the vector form took, or -1 at the first difference.
  int CompareRandomJobs(std::mt19937& rng, int count, int max_drop = 200) {
    int applied_count = 0;
    for (int n = 0; n < count; ++n) {
      const int kind = rng() % 4 == 0 ? static_cast<int>(1 + rng() % 2) : 0;
      const int32_t len1 = static_cast<int32_t>(rng() % 300);
      std::vector<uint8_t> a(len1 + 40);
      for (auto& c : a) c = RandomLetter(rng, kind);
      const bool related = rng() % 3 != 0;
      std::vector<uint8_t> b =
          related ? Mutate(rng, a, static_cast<int>(rng() % 40), static_cast<int>(rng() % 15), kind)
                  : std::vector<uint8_t>(len1 + 40 + rng() % 20);
      if (!related)
        for (auto& c : b) c = RandomLetter(rng, kind);
      const int32_t spare = static_cast<int32_t>(b.size()) - 20;
      const int32_t len2 = std::max<int32_t>(
          0, std::min<int32_t>(spare, len1 + static_cast<int32_t>(rng() % 21) - 10));
      const bool self = rng() % 5 == 0;
      const uint8_t* second = self ? a.data() : b.data();
      const int32_t a1 = static_cast<int32_t>(rng() % 20);
      const int32_t a2 = self ? std::max(0, a1 + static_cast<int32_t>(rng() % 9) - 4) : 0;
      const int32_t room2 = self ? std::min(len2, static_cast<int32_t>(a.size()) - a2) : len2;
      const int32_t room1 = std::min(len1, static_cast<int32_t>(a.size()) - a1);
      const int32_t target = room2 - room1;
      const GapJob job{a.data(),
                       a1,
                       room1,
                       second,
                       a2,
                       room2,
                       std::min(0, target) - (t_.run.gv_delta + 1),
                       std::max(0, target) + t_.run.gv_delta + 1,
                       -static_cast<int32_t>(rng() % max_drop),
                       target};
      const int got = CompareForms(job, n);
      if (got < 0) return -1;
      applied_count += got;
    }
    return applied_count;
  }

  // Both forms on one job: 1 when the vector form took it and agreed, 0 when it left the job
  // to the plain one, -1 (with the failure) when they differ.
  int CompareForms(const GapJob& job, int n) {
    int32_t plain = 0, vec = 0;
    bool applied = false;
    const bool vec_live = GapBandVector(t_.run, job, &vec, &applied, &f_->assembly);
    const bool plain_live = GapBandPlain(t_.run, job, &plain, &f_->assembly);
    if (!applied) return 0;
    EXPECT_EQ(vec_live, plain_live) << "job " << n;
    if (plain_live) {
      EXPECT_TRUE(SameValue(vec, plain)) << "job " << n << ": " << vec << " vs " << plain;
    }
    return vec_live != plain_live || (plain_live && !SameValue(vec, plain)) ? -1 : 1;
  }

  vrim_test::TestRun t_;
  std::unique_ptr<Strand> f_;
};

TEST_F(GapBandTest, VectorFormEqualsThePlainOneOnRandomJobs) {
  if (!CpuHasAvx2()) GTEST_SKIP() << "no AVX2 on this machine";
  std::mt19937 rng(20240517);
  int applied = 0;
  for (int preset = 0; preset < 5; ++preset) {
    ApplyMatrixPreset(t_.opt, preset);
    t_.Derive();
    for (int32_t delta : {0, 3, 6, 7, 9}) {
      SetDelta(delta);
      const int done = CompareRandomJobs(rng, 800);
      ASSERT_GE(done, 0) << "preset " << preset << ", delta " << delta;
      applied += done;
    }
  }
  // An asymmetric matrix, so that a swapped lookup would show.
  const int32_t asym[16] = {6, -5, -2, -7, -3, 4, -6, -1, -2, -8, 5, -4, -6, -3, -2, 7};
  ComputeScoreMatrix16(t_.opt, asym);
  t_.Derive();
  SetDelta(6);
  const int done = CompareRandomJobs(rng, 3000);
  ASSERT_GE(done, 0) << "asymmetric matrix";
  applied += done;
  EXPECT_GT(applied, 15000);  // most jobs fit the vector form
}

// Tight limits prune the band from both edges at once, often past the anchor's diagonal so
// that the band lies on one arm only; under gap costs where opening costs no more than
// extending, or extending costs nothing, the running maximum reaches across many lanes.
TEST_F(GapBandTest, TightLimitsAndUnusualGapCostsStayExact) {
  if (!CpuHasAvx2()) GTEST_SKIP() << "no AVX2 on this machine";
  std::mt19937 rng(20261225);
  const int32_t gaps[][2] = {{-16, -4}, {-4, -4}, {-1, -1}, {-10, 0}, {-30, -7}};
  int applied = 0;
  for (const auto& gap : gaps) {
    t_.SetScoring(5, -4, -3, -4, gap[0], gap[1]);
    for (int32_t delta : {2, 6, 7}) {
      SetDelta(delta);
      const int done = CompareRandomJobs(rng, 1500, 30);
      ASSERT_GE(done, 0) << "gap " << gap[0] << "," << gap[1] << ", delta " << delta;
      applied += done;
    }
  }
  EXPECT_GT(applied, 15000);
}

// Joins as assembly makes them: gaps of up to rho letters between tuples on nearby
// diagonals, drop limits of the X-drop cost plus a tuple's score, so that bands shrink from
// their edges in the last steps too, where the rectangle closes in on them.
TEST_F(GapBandTest, JoinLikeJobsStayExact) {
  if (!CpuHasAvx2()) GTEST_SKIP() << "no AVX2 on this machine";
  std::mt19937 rng(20261226);
  SetDelta(6);
  int applied = 0;
  for (int n = 0; n < 20000; ++n) {
    const int32_t room1 = static_cast<int32_t>(rng() % 141);
    const int32_t room2 = std::clamp<int32_t>(room1 + static_cast<int32_t>(rng() % 15) - 7, 0, 140);
    std::vector<uint8_t> a(room1 + 40), b;
    for (auto& c : a) c = RandomLetter(rng, 0);
    if (rng() % 4 != 0) {
      b = Mutate(rng, a, 25, static_cast<int>(rng() % 6), 0);
    } else {
      b.resize(a.size());
      for (auto& c : b) c = RandomLetter(rng, 0);
    }
    b.resize(std::max<size_t>(b.size(), room2 + 40));
    const int32_t q = room2 - room1;
    const GapJob job{a.data(),
                     0,
                     room1,
                     b.data(),
                     0,
                     room2,
                     std::min(0, q) - 7,
                     std::max(0, q) + 7,
                     -static_cast<int32_t>(30 + rng() % 60),
                     q};
    const int got = CompareForms(job, n);
    ASSERT_GE(got, 0);
    applied += got;
  }
  EXPECT_GT(applied, 19000);
}

TEST_F(GapBandTest, JobsOutsideTheVectorFormAreLeftToThePlainOne) {
  const std::vector<uint8_t> a(5000, 0);
  int32_t v = 0;
  bool applied = true;
  // Nine diagonals of length difference put the band beyond 15 diagonals of the anchor.
  GapJob job{a.data(), 0, 10, a.data() + 100, 0, 19, -7, 16, -25, 9};
  GapBandVector(t_.run, job, &v, &applied, &f_->assembly);
  EXPECT_FALSE(applied);
  // Scores that could leave 16 bits.
  job = {a.data(), 0, 2500, a.data() + 100, 0, 2500, -7, 7, -25, 0};
  GapBandVector(t_.run, job, &v, &applied, &f_->assembly);
  EXPECT_FALSE(applied);
}

// The run's matrix may score beyond the command line's largest cost (the composition
// correction rescales it): the 16-bit bound is then taken from the matrix in use.
TEST_F(GapBandTest, RescaledMatrixBeyondTheCommandLineCostsStaysExact) {
  t_.run.gv_score_matrix[0][0] = 100;  // A:A, while the command line's costs stay below 17
  const std::vector<uint8_t> a(500, 0), b(500, 0);
  int32_t v = 0;
  bool applied = true;
  const GapJob job{a.data(), 0, 400, b.data(), 0, 400, -7, 7, -25, 0};
  GapBandVector(t_.run, job, &v, &applied, &f_->assembly);
  EXPECT_FALSE(applied);
  // 400 matches of 100: beyond 16 bits.
  EXPECT_EQ(GapAlign(t_.run, a.data(), 0, 400, b.data(), 0, 400, 25, &f_->assembly), 40000);
}

// A build without the AVX2 kernels (another architecture, or VRIM_PLAIN_KERNELS) leaves every
// job to the plain form, and the machine is never taken for an AVX2 one.
TEST_F(GapBandTest, WithoutTheVectorKernelsEveryJobGoesToThePlainForm) {
  if (VRIM_SIMD_AVX2) GTEST_SKIP() << "this build has the AVX2 kernels";
  EXPECT_FALSE(CpuHasAvx2());
  std::mt19937 rng(4411);
  EXPECT_EQ(CompareRandomJobs(rng, 500), 0);
}

}  // namespace
