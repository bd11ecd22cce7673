// Hits gathered ahead on other threads: every scan (self, reverse, chunks; both cell widths)
// hands the same chains, in the same order, at the same scan positions, as the scan that
// gathers its hits itself; whether the blocks are gathered by other threads or, when no
// other thread takes them, by the scan.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <functional>
#include <random>

#include "child_run.h"
#include "main/worker_pool.h"
#include "search/key_lists.h"
#include "search/scan_ahead.h"
#include "search_test_util.h"
#include "seed/key_index.h"

namespace search_test {
namespace {

// Random letters with pieces copied (some mutated) from earlier on, so that chains form.
std::vector<uint8_t> RandomWithRepeats(std::mt19937& rng, size_t n) {
  std::string s;
  const char* acgt = "ACGT";
  while (s.size() < n) {
    if (s.size() > 200 && rng() % 3 == 0) {
      const size_t len = 20 + rng() % 300;
      const size_t from = rng() % (s.size() - 100);
      for (size_t k = 0; k < len && from + k < s.size(); ++k) {
        char c = s[from + k];
        if (rng() % 12 == 0) c = acgt[rng() % 4];
        s.push_back(c);
      }
    } else {
      for (int k = 0; k < 50; ++k) s.push_back(acgt[rng() % 4]);
    }
    if (rng() % 40 == 0) s += "NNNN";
  }
  s.resize(n);
  return Letters(s);
}

enum class Helpers { kNone, kIdle, kPool };

struct AheadCase {
  int32_t criterion;
  Helpers helpers;
};

class AheadTest : public SearchTest, public ::testing::WithParamInterface<AheadCase> {
 protected:
  void SetUp() override {
    SearchTest::SetUp();
    SetSeeds({"##-#@#-##", "###--#-##"});
    SetDistances(40, 3);
    t_.opt.gp_hitcriterion = GetParam().criterion;
    t_.Rebuild();
    InitFeature();
  }
  // Sets the scan's helpers to none, to helpers that never run a task (the scan gathers
  // every block itself), or to a pool of three threads.
  void UseHelpers(Helpers h) {
    hooks_.run_ahead = nullptr;
    hooks_.helpers = nullptr;
    if (h == Helpers::kIdle) {
      hooks_.run_ahead = [](std::function<void()>, void*) {};
    } else if (h == Helpers::kPool) {
      hooks_.run_ahead = [](std::function<void()> task, void* pool) {
        static_cast<vrim::WorkerPool*>(pool)->SubmitFirst(std::move(task));
      };
      hooks_.helpers = &pool_;
    }
  }
  // The chains of one scan (run), with the helpers h.
  std::vector<ChainRec> Chains(Helpers h, const std::function<void()>& run) {
    InitFeature();
    UseHelpers(h);
    run();
    hits_ = f_->counters.nb_single_hit;
    std::vector<ChainRec> out = rec_.chains;
    for (ChainRec& c : out) c.first = c.second = nullptr;  // same letters, compared apart
    return out;
  }
  void ExpectSameChains(const std::function<void()>& run) {
    const std::vector<ChainRec> own = Chains(Helpers::kNone, run);
    const int64_t own_hits = hits_;
    const std::vector<ChainRec> ahead = Chains(GetParam().helpers, run);
    EXPECT_EQ(own_hits, hits_);
    ASSERT_GT(own.size(), 10u);
    ASSERT_EQ(own.size(), ahead.size());
    for (size_t k = 0; k < own.size(); ++k) {
      ASSERT_EQ(own[k].tuples, ahead[k].tuples) << "chain " << k;
      ASSERT_EQ(own[k].scan_pos, ahead[k].scan_pos) << "chain " << k;
      ASSERT_EQ(own[k].chunk2, ahead[k].chunk2) << "chain " << k;
    }
  }
  vrim::WorkerPool pool_{3};
  int64_t hits_ = 0;
};

constexpr int32_t kLong = 12 * vrim::scan_internal::kAheadBlock + 77;

TEST_P(AheadTest, SelfScan) {
  std::mt19937 rng(11);
  const std::vector<uint8_t> s = RandomWithRepeats(rng, kLong);
  ExpectSameChains([&] { ScanSelf(s); });
}

TEST_P(AheadTest, ReverseSelfScan) {
  std::mt19937 rng(12);
  const std::vector<uint8_t> fwd = RandomWithRepeats(rng, kLong);
  const std::vector<uint8_t> rev = ReverseComplement(fwd);
  const int32_t L = static_cast<int32_t>(fwd.size());
  ExpectSameChains(
      [&] { vrim::ScanHitsSelfReverse(rev.data(), fwd.data(), L, f_->ForScan(), hooks_); });
}

TEST_P(AheadTest, ChunkScanOfSeveralChunks) {
  std::mt19937 rng(13);
  const std::vector<uint8_t> first = RandomWithRepeats(rng, 9000);
  std::vector<uint8_t> second = RandomWithRepeats(rng, 3 * kLong);
  // Pieces of the first sequence in the second one, so that the pair has chains.
  for (int k = 0; k < 60; ++k) {
    const size_t from = rng() % (first.size() - 400);
    const size_t to = rng() % (second.size() - 400);
    std::copy(first.begin() + from, first.begin() + from + 300, second.begin() + to);
  }
  // A short chunk scanned the usual way between two long ones.
  const std::vector<int32_t> size{kLong + 5, 3000,
                                  static_cast<int32_t>(second.size()) - kLong - 3005};
  const std::vector<int32_t> start{0, kLong + 5, kLong + 3005};
  const int32_t L1 = static_cast<int32_t>(first.size());
  const int32_t L2 = static_cast<int32_t>(second.size());
  ExpectSameChains([&] {
    vrim::ScanHitsChunks(first.data(), L1, second.data(), L2, 3, size.data(), start.data(),
                         f_->ForScan(), hooks_);
  });
}

INSTANTIATE_TEST_SUITE_P(Helpers, AheadTest,
                         ::testing::Values(AheadCase{2, Helpers::kPool},
                                           AheadCase{2, Helpers::kIdle},
                                           AheadCase{1, Helpers::kPool},
                                           AheadCase{1, Helpers::kIdle}));

// A block gathered on its own reads the keys its windows reach, no more and no less: the
// same hits as the blocks of one scan from position 0.
TEST_F(SearchTest, GatheredBlocksAgreeWhereverTheyStart) {
  SetSeeds({"##-#@#-##"});
  t_.Rebuild();
  InitFeature();
  std::mt19937 rng(14);
  const std::vector<uint8_t> x = RandomWithRepeats(rng, 5000);
  std::vector<uint8_t> y = RandomWithRepeats(rng, 4000);
  y[1234] = vrim::kByteToCode[static_cast<unsigned char>('N')];
  std::vector<int32_t> list;
  vrim::CreateKeyList(x.data(), static_cast<int32_t>(x.size()), 0, t_.run, f_->keys, f_->counters,
                      list);
  vrim::scan_internal::AheadSource src;
  src.Y = y.data();
  src.LY = static_cast<int32_t>(y.size());
  src.nokey = t_.run.code_nokey;
  src.layouts = t_.run.gv_seed_layout;
  src.nseeds = 1;
  vrim::scan_internal::BuildKeyOps(t_.opt, 0, src.ops[0]);
  src.kf[0] = f_->keys.keycode_first[0].data();
  src.lc[0] = list.data();
  src.off = static_cast<int32_t>(x.size());
  vrim::scan_internal::HitBlock whole;
  whole.begin = 0;
  whole.end = src.LY;
  vrim::scan_internal::GatherBlock(src, whole);
  ASSERT_GT(whole.diag.size(), 100u);
  for (int32_t begin : {0, 1, 1220, 1230, 1234, 1235, 3980, 3990, 3999}) {
    for (int32_t len : {1, 7, 300}) {
      vrim::scan_internal::HitBlock b;
      b.begin = begin;
      b.end = std::min(begin + len, src.LY);
      vrim::scan_internal::GatherBlock(src, b);
      for (int32_t p = b.begin; p < b.end; ++p) {
        const std::vector<int32_t> want(whole.diag.begin() + whole.first[p],
                                        whole.diag.begin() + whole.first[p + 1]);
        const std::vector<int32_t> got(b.diag.begin() + b.first[p - b.begin],
                                       b.diag.begin() + b.first[p - b.begin + 1]);
        ASSERT_EQ(want, got) << "block at " << begin << ", position " << p;
      }
    }
  }
}

// --- the key lists of the seeds, built on other threads ---------------------------------

class KeyListsTest : public SearchTest {
 protected:
  // The lists, key tables and removed keys of one build of every seed, with a pool of
  // helpers or without.
  struct Built {
    std::vector<std::vector<int32_t>> lists;
    std::vector<std::vector<int32_t>> first;
    int64_t removed = 0;
  };
  Built Build(const std::vector<uint8_t>& x, bool helpers) {
    InitFeature();
    vrim::WorkerPool pool(2);
    hooks_.run_ahead = nullptr;
    if (helpers) {
      hooks_.run_ahead = [](std::function<void()> task, void* p) {
        static_cast<vrim::WorkerPool*>(p)->SubmitFirst(std::move(task));
      };
      hooks_.helpers = &pool;
    }
    Built b;
    vrim::BuildKeyLists(x.data(), static_cast<int32_t>(x.size()), f_->ForScan(), hooks_, b.lists);
    for (int s = 0; s < t_.opt.gp_nb_motifs; ++s) b.first.push_back(f_->keys.keycode_first[s]);
    b.removed = f_->counters.nb_keys_removed;
    hooks_.run_ahead = nullptr;
    return b;
  }
};

TEST_F(KeyListsTest, HelpersBuildWhatTheThreadBuildsAlone) {
  SetSeeds({"##-#@#-##", "###--#-##", "#@#-#"});
  t_.opt.gp_trim = 16;  // keys removed too
  t_.Rebuild();
  std::mt19937 rng(15);
  const std::vector<uint8_t> x = RandomWithRepeats(rng, 30000);
  const Built alone = Build(x, false);
  const Built helped = Build(x, true);
  EXPECT_GT(alone.removed, 0);
  EXPECT_EQ(alone.removed, helped.removed);
  EXPECT_EQ(alone.lists, helped.lists);
  EXPECT_EQ(alone.first, helped.first);
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define VRIM_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define VRIM_SANITIZED 1
#endif
#endif

// A seed whose key table cannot be allocated, built on a helper: the run ends with the
// message and status of the thread's own build.
TEST_F(KeyListsTest, AnAllocationErrorOnAHelperEndsTheRunAsAlone) {
#ifdef VRIM_SANITIZED
  GTEST_SKIP() << "address-space limits do not apply under a sanitizer";
#else
  SetSeeds({"####", "#############"});  // 26 bits: a 256 MB key table
  t_.Rebuild();
  std::mt19937 rng(16);
  const std::vector<uint8_t> x = RandomWithRepeats(rng, 2000);
  auto child = [&](bool helpers) {
    return vrim_test::RunInChild([&] {
      long pages = 0;
      FILE* statm = std::fopen("/proc/self/statm", "r");
      if (statm) {
        if (std::fscanf(statm, "%ld", &pages) != 1) pages = 0;
        std::fclose(statm);
      }
      const rlim_t limit = static_cast<rlim_t>(pages) * 4096 + (rlim_t{120} << 20);
      const rlimit r{limit, limit};
      setrlimit(RLIMIT_AS, &r);
      Build(x, helpers);
    });
  };
  const vrim_test::ChildResult alone = child(false);
  const vrim_test::ChildResult helped = child(true);
  EXPECT_NE(alone.status, 0);
  EXPECT_NE(alone.err.find("keycode_first"), std::string::npos) << alone.err;
  EXPECT_EQ(alone.status, helped.status);
  EXPECT_EQ(alone.err, helped.err);
#endif
}

}  // namespace
}  // namespace search_test
