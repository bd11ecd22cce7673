// Key index of a chunk: exclusion marks, trimming, both list layouts and reuse of the
// per-seed tables from chunk to chunk.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "child_run.h"
#include "seed/feature.h"
#include "seed/key_index.h"
#include "seed/seeds.h"

namespace vrim {
namespace {

constexpr uint8_t A = 0, C = 1, G = 2, T = 3, N = 6;

// Key of a window read straight from the seed rule: every letter of the window must be
// keyable; '#' adds the 2-bit nucleotide, '@' its low bit. -1 for no key.
int64_t RefKey(const std::string& pattern, const uint8_t* w) {
  int64_t key = 0;
  for (size_t j = 0; j < pattern.size(); ++j) {
    if (code_nokey[w[j]]) return -1;
    if (pattern[j] == '#') key = key * 4 + code_nucleotide[w[j]];
    if (pattern[j] == '@') key = key * 2 + (code_nucleotide[w[j]] & 1);
  }
  return key;
}

int Weight(const std::string& pattern) {
  int w = 0;
  for (char ch : pattern) w += ch == '#' ? 2 : ch == '@' ? 1 : 0;
  return w;
}

// Decodes a key back into its letters ('#') and bits ('@') and tells whether it is
// low-complexity: a homopolymer from 12 bits, a key of two letters from 16 bits.
bool RefExcluded(const std::string& pattern, uint32_t key) {
  int w = Weight(pattern);
  if (w < 12) return false;
  std::vector<int> hash_letters, at_bits;
  int bit = w;
  for (char ch : pattern) {
    if (ch == '#') {
      bit -= 2;
      hash_letters.push_back((key >> bit) & 3);
    } else if (ch == '@') {
      bit -= 1;
      at_bits.push_back((key >> bit) & 1);
    }
  }
  auto made_of = [&](std::vector<int> set) {
    for (int x : hash_letters) {
      if (std::find(set.begin(), set.end(), x) == set.end()) return false;
    }
    for (int b : at_bits) {
      bool ok = false;
      for (int x : set) ok = ok || (x & 1) == b;
      if (!ok) return false;
    }
    return true;
  };
  for (int x = 0; x < 4; ++x) {
    if (made_of({x})) return true;
  }
  if (w < 16) return false;
  for (int a = 0; a < 4; ++a) {
    for (int b = a + 1; b < 4; ++b) {
      if (made_of({a, b})) return true;
    }
  }
  return false;
}

// Positions of key k by the reading rule of the index.
std::vector<int32_t> Read(const Feature& f, int s, uint32_t k, const std::vector<int32_t>& lc) {
  std::vector<int32_t> r;
  int32_t i = f.keycode_first[s][k];
  if (i < 0) return r;
  int32_t e = f.keycode_first[s][k + 1];
  for (; i != e; ++i) {
    EXPECT_LT(static_cast<size_t>(i), lc.size());
    if (static_cast<size_t>(i) >= lc.size() || lc[i] < 0) break;
    r.push_back(lc[i]);
  }
  return r;
}

std::vector<uint8_t> Letters(const std::string& text) {
  std::vector<uint8_t> v;
  for (char ch : text)
    v.push_back(ch == 'A' ? A : ch == 'C' ? C : ch == 'G' ? G : ch == 'T' ? T : N);
  return v;
}

std::vector<uint8_t> Random(size_t n, uint32_t seed) {
  std::mt19937 gen(seed);
  std::vector<uint8_t> v(n);
  for (auto& x : v) x = static_cast<uint8_t>(gen() & 3);
  return v;
}

class KeyIndex : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_motif_ = gp_motif;
    saved_nb_ = gp_nb_motifs;
    saved_trim_ = gp_trim;
    for (int s = 0; s < kMaxSeeds; ++s) {
      saved_weight_[s] = gp_motif_weight[s];
      saved_span_[s] = gp_motif_span[s];
    }
    InitFeature(f_);
  }
  void TearDown() override {
    gp_motif = saved_motif_;
    gp_nb_motifs = saved_nb_;
    gp_trim = saved_trim_;
    for (int s = 0; s < kMaxSeeds; ++s) {
      gp_motif_weight[s] = saved_weight_[s];
      gp_motif_span[s] = saved_span_[s];
    }
    BuildSeedLayouts();
  }
  static void SetSeeds(const std::vector<std::string>& seeds) {
    gp_motif = seeds;
    gp_nb_motifs = static_cast<int32_t>(seeds.size());
    for (size_t s = 0; s < seeds.size(); ++s) {
      gp_motif_weight[s] = Weight(seeds[s]);
      gp_motif_span[s] = static_cast<int32_t>(seeds[s].size());
    }
    BuildSeedLayouts();
  }
  // Checks every key of seed s against a brute-force index of the chunk (no trimming).
  void ExpectMatchesBruteForce(int s, const std::vector<uint8_t>& chunk,
                               const std::vector<int32_t>& lc) {
    const std::string& pattern = gp_motif[s];
    const int32_t span = static_cast<int32_t>(pattern.size());
    std::map<int64_t, std::vector<int32_t>> expected;
    for (int32_t i = 0; i + span <= static_cast<int32_t>(chunk.size()); ++i) {
      int64_t k = RefKey(pattern, chunk.data() + i);
      if (k >= 0 && !RefExcluded(pattern, static_cast<uint32_t>(k))) {
        expected[k].push_back(i + span);
      }
    }
    const uint32_t nkeys = 1u << Weight(pattern);
    int mismatches = 0;
    for (uint32_t k = 0; k < nkeys && mismatches < 5; ++k) {
      auto it = expected.find(k);
      std::vector<int32_t> want = it == expected.end() ? std::vector<int32_t>{} : it->second;
      std::vector<int32_t> got = Read(*f_, s, k, lc);
      if (got != want) {
        ++mismatches;
        ADD_FAILURE() << "key " << k << ": " << got.size() << " positions, want " << want.size();
      }
    }
  }

  std::unique_ptr<Feature> f_;
  std::vector<std::string> saved_motif_;
  int32_t saved_nb_ = 0;
  double saved_trim_ = 0;
  int32_t saved_weight_[kMaxSeeds] = {};
  int32_t saved_span_[kMaxSeeds] = {};
};

TEST_F(KeyIndex, ChunkShorterThanSpanGivesNoPosition) {
  SetSeeds({"###-#@-##@##", "###--#-#--#-###"});
  std::vector<uint8_t> chunk = Random(14, 1);  // 12 <= 14 < 15
  std::vector<int32_t> lc0, lc1;
  CreateKeyList(chunk.data(), 14, 1, f_.get(), lc1);
  EXPECT_TRUE(lc1.empty());
  EXPECT_EQ(f_->keycode_first_list_nb[1], 0);
  for (int32_t v : f_->keycode_first[1]) ASSERT_LT(v, 0);
  // The shorter seed still indexes its three windows.
  CreateKeyList(chunk.data(), 14, 0, f_.get(), lc0);
  ExpectMatchesBruteForce(0, chunk, lc0);
}

TEST_F(KeyIndex, HomopolymerOfTheDefaultSeedIsExcluded) {
  SetSeeds({"###-#@-##@##"});
  std::vector<uint8_t> chunk(100, A);
  std::vector<int32_t> lc;
  EXPECT_EQ(CreateKeyList(chunk.data(), 100, 0, f_.get(), lc), 0);
  EXPECT_TRUE(lc.empty());
  EXPECT_EQ(f_->keycode_first[0][0], -2);
  EXPECT_EQ(f_->keycode_count[0][0], 0);
  // All C: 01 at each '#', 1 at each '@'; all T is the top key.
  EXPECT_EQ(f_->keycode_first[0][87733], -2);
  EXPECT_EQ(f_->keycode_first[0][262143], -2);
}

TEST_F(KeyIndex, ExclusionMarksFollowTheSeedWeight) {
  const std::string seeds[] = {"###-#@-##@##", "######", "#######@@", "########"};
  for (const std::string& seed : seeds) {
    SetSeeds({seed});
    InitFeature(f_);
    std::vector<uint8_t> chunk = Random(64, 2);
    std::vector<int32_t> lc;
    CreateKeyList(chunk.data(), 64, 0, f_.get(), lc);
    const uint32_t nkeys = 1u << Weight(seed);
    int marked = 0;
    for (uint32_t k = 0; k < nkeys; ++k) {
      bool excluded = f_->keycode_first[0][k] == -2;
      marked += excluded;
      ASSERT_EQ(excluded, RefExcluded(seed, k)) << seed << " key " << k;
    }
    if (Weight(seed) < 12) {
      EXPECT_EQ(marked, 0) << seed;
    } else if (Weight(seed) < 16) {
      EXPECT_EQ(marked, 4) << seed;  // the homopolymers alone
    }
    if (seed == "########") {
      // 8 letters from 6 pairs: 6 x 256 keys, each homopolymer in three pairs.
      EXPECT_EQ(marked, 6 * 256 - 4 * 2);
    }
  }
}

TEST_F(KeyIndex, WindowsCoveringAnUnkeyableLetterGiveNoKey) {
  SetSeeds({"###-#@-##@##", "#-#"});
  std::vector<uint8_t> chunk = Random(120, 3);
  for (size_t i = 11; i < chunk.size(); i += 12) chunk[i] = N;
  std::vector<int32_t> lc;
  CreateKeyList(chunk.data(), 120, 0, f_.get(), lc);
  EXPECT_TRUE(lc.empty());  // every window of 12 letters holds an N
  // N at the joker of "#-#": the windows at starts 10, 22, ... give no key.
  CreateKeyList(chunk.data(), 120, 1, f_.get(), lc);
  ExpectMatchesBruteForce(1, chunk, lc);
  for (uint32_t k = 0; k < 16; ++k) {
    for (int32_t p : Read(*f_, 1, k, lc)) EXPECT_NE(p % 12, 1) << "window over an N at " << p;
  }
}

TEST_F(KeyIndex, SmallLayoutHoldsListedKeysInOrderOfFirstOccurrence) {
  // "####" over AAAAAAACGTC: key 0 at 4, 5, 6, 7; AAAC 8; AACG 9; ACGT 10; CGTC 11.
  SetSeeds({"####"});
  gp_trim = 0;
  std::vector<uint8_t> chunk = Letters("AAAAAAACGTC");
  std::vector<int32_t> lc;
  CreateKeyList(chunk.data(), 11, 0, f_.get(), lc);
  EXPECT_EQ(lc, (std::vector<int32_t>{4, 5, 6, 7, -1, 8, -1, 9, -1, 10, -1, 11, -1}));
  const uint32_t aaac = 1, aacg = 0b00000110, acgt = 0b00011011, cgtc = 0b01101101;
  EXPECT_EQ(f_->keycode_first[0][0], 0);
  EXPECT_EQ(f_->keycode_first[0][aaac], 5);
  EXPECT_EQ(f_->keycode_first[0][aacg], 7);
  EXPECT_EQ(f_->keycode_first[0][acgt], 9);
  EXPECT_EQ(f_->keycode_first[0][cgtc], 11);
  EXPECT_EQ(f_->keycode_first_list_nb[0], 5);
  EXPECT_EQ(f_->keycode_count[0][0], 4);
  EXPECT_EQ(Read(*f_, 0, 0, lc), (std::vector<int32_t>{4, 5, 6, 7}));
  EXPECT_EQ(Read(*f_, 0, cgtc, lc), (std::vector<int32_t>{11}));
  EXPECT_EQ(f_->nb_keys_removed, 0);
}

TEST_F(KeyIndex, TrimmingWithTheWholeKeySpaceAsThreshold) {
  // 8 bits and -t 16: X = (1 - 16/16) x 256 = 0, so the cut is the first non-empty
  // class and every key of a higher class goes.
  SetSeeds({"####"});
  gp_trim = 16;
  struct Case {
    const char* text;
    int removed;
    std::vector<int32_t> list;
  };
  const Case cases[] = {
      // key 0 counted 4 (class 2) above four keys counted once (class 0): removed,
      // leaving a lone -1 in its place.
      {"AAAAAAACGTC", 1, {-1, 8, -1, 9, -1, 10, -1, 11, -1}},
      // key 0 counted 2 and AAAC once: the cut is class 0, key 0 is removed.
      {"AAAAAC", 1, {-1, 6, -1}},
      // key 0 counted 3 and CCCC counted 2, both class 1, AAAC... counted once:
      // class 0 is the cut and both repeated keys go.
      {"AAAAAACCCCC", 2, {-1, 7, -1, 8, -1, 9, -1, -1}},
      // Only key 0, counted 3 (class 1): the cut is class 1, nothing above it.
      {"AAAAAA", 0, {4, 5, 6, -1}},
  };
  int64_t removed_total = 0;
  for (const Case& c : cases) {
    std::vector<uint8_t> chunk = Letters(c.text);
    std::vector<int32_t> lc;
    CreateKeyList(chunk.data(), static_cast<int32_t>(chunk.size()), 0, f_.get(), lc);
    removed_total += c.removed;
    EXPECT_EQ(f_->nb_keys_removed, removed_total) << c.text;
    EXPECT_EQ(lc, c.list) << c.text;
    if (c.removed > 0) {
      EXPECT_EQ(Read(*f_, 0, 0, lc), std::vector<int32_t>{}) << c.text;
    }
  }
}

TEST_F(KeyIndex, NoTrimmingWithZeroThreshold) {
  SetSeeds({"########"});  // 16 bits
  gp_trim = 0;
  // A very repetitive chunk with many distinct keys: a random 50 kb block repeated.
  std::vector<uint8_t> block = Random(50000, 4);
  std::vector<uint8_t> chunk;
  for (int r = 0; r < 8; ++r) chunk.insert(chunk.end(), block.begin(), block.end());
  std::vector<int32_t> lc;
  CreateKeyList(chunk.data(), static_cast<int32_t>(chunk.size()), 0, f_.get(), lc);
  EXPECT_EQ(f_->keycode_first_list_nb[0], kKeyListMax);
  EXPECT_EQ(f_->nb_keys_removed, 0);
  ExpectMatchesBruteForce(0, chunk, lc);
  // The same chunk with a large threshold loses its most frequent keys.
  gp_trim = 200;
  CreateKeyList(chunk.data(), static_cast<int32_t>(chunk.size()), 0, f_.get(), lc);
  EXPECT_GT(f_->nb_keys_removed, 0);
}

TEST_F(KeyIndex, OverflowLayoutDelimitsEveryKey) {
  SetSeeds({"###-#@-##@##"});
  std::vector<uint8_t> chunk = Random(100000, 5);
  std::vector<int32_t> lc;
  CreateKeyList(chunk.data(), 100000, 0, f_.get(), lc);
  ASSERT_EQ(f_->keycode_first_list_nb[0], kKeyListMax);
  EXPECT_EQ(f_->nb_keys_removed, 0);  // 0.001 x 512 < 1: an 18-bit seed keeps every key
  const int32_t nkeys = 1 << 18;
  ASSERT_FALSE(lc.empty());
  EXPECT_EQ(lc.back(), -1);
  EXPECT_EQ(f_->keycode_first[0][nkeys], static_cast<int32_t>(lc.size()));
  for (int32_t k = 0; k < nkeys; ++k) {
    ASSERT_LE(f_->keycode_first[0][k], f_->keycode_first[0][k + 1]);
  }
  ExpectMatchesBruteForce(0, chunk, lc);
}

TEST_F(KeyIndex, ChunkAfterAnOverflowStillExcludesLowComplexityKeys) {
  SetSeeds({"###-#@-##@##"});
  std::vector<uint8_t> big = Random(200000, 6);
  std::vector<int32_t> lc;
  CreateKeyList(big.data(), 200000, 0, f_.get(), lc);
  ASSERT_EQ(f_->keycode_first_list_nb[0], kKeyListMax);

  std::vector<uint8_t> small =
      Letters(std::string(30, 'A') + "GATTACA" + std::string(20, 'C') + std::string(20, 'G') +
              std::string(20, 'T') + "ACACACACACACACAC" + "GTGGTTGTGTGGGTTT");
  std::vector<uint8_t> tail = Random(400, 7);
  small.insert(small.end(), tail.begin(), tail.end());
  CreateKeyList(small.data(), static_cast<int32_t>(small.size()), 0, f_.get(), lc);
  ASSERT_LT(f_->keycode_first_list_nb[0], kKeyListMax);
  for (uint32_t k : {0u, 87733u, 174410u, 262143u}) EXPECT_EQ(f_->keycode_first[0][k], -2);
  ExpectMatchesBruteForce(0, small, lc);

  // And a third, overflowing again, reads right after the small one.
  std::vector<uint8_t> big2 = Random(150000, 8);
  CreateKeyList(big2.data(), 150000, 0, f_.get(), lc);
  ExpectMatchesBruteForce(0, big2, lc);
}

TEST_F(KeyIndex, ReusedTablesAreClearedBetweenSmallBuilds) {
  // Two seeds, several chunks in turn; more than 256 listed keys sorts the list first.
  SetSeeds({"#@#-##", "###--#-#--#-###"});
  for (uint32_t round = 0; round < 4; ++round) {
    std::vector<uint8_t> chunk = Random(900 + 500 * round, 10 + round);
    for (int s = 0; s < 2; ++s) {
      std::vector<int32_t> lc;
      CreateKeyList(chunk.data(), static_cast<int32_t>(chunk.size()), s, f_.get(), lc);
      ExpectMatchesBruteForce(s, chunk, lc);
    }
  }
}

TEST_F(KeyIndex, AgreesWithTheWindowKeyOfTheSeed) {
  // Every letter code, upper and lower case, with and without lower-case masking.
  // Seeds of up to 32 letters and a longer one.
  const std::string long32 = "##@" + std::string(26, '-') + "#@#";
  const std::string long36 = "#@" + std::string(31, '-') + "@##";
  SetSeeds({"#@#-##@", "###-#@-##@##", long32, long36});
  gp_trim = 0;
  std::mt19937 gen(21);
  std::vector<uint8_t> chunk(6000);
  for (auto& x : chunk) x = static_cast<uint8_t>(gen() % 8 == 0 ? gen() % 32 : gen() % 4);
  uint8_t saved_nokey[32];
  std::copy(code_nokey, code_nokey + 32, saved_nokey);
  for (int masked = 0; masked < 2; ++masked) {
    if (masked) {
      for (int c = 16; c < 32; ++c) code_nokey[c] = 1;
    }
    for (int s = 0; s < 4; ++s) {
      std::vector<int32_t> lc;
      CreateKeyList(chunk.data(), static_cast<int32_t>(chunk.size()), s, f_.get(), lc);
      const int32_t span = gp_motif_span[s];
      int found = 0;
      for (int32_t i = 0; i + span <= static_cast<int32_t>(chunk.size()); ++i) {
        int64_t k = WindowKey(s, chunk.data() + i);
        if (k < 0 || f_->keycode_first[s][k] == -2) continue;
        std::vector<int32_t> pos = Read(*f_, s, static_cast<uint32_t>(k), lc);
        found += std::find(pos.begin(), pos.end(), i + span) != pos.end();
        ASSERT_EQ(k, RefKey(gp_motif[s], chunk.data() + i));
      }
      size_t listed = 0;
      for (int32_t v : lc) listed += v >= 0;
      EXPECT_EQ(static_cast<size_t>(found), listed) << "seed " << s << " masked " << masked;
      ExpectMatchesBruteForce(s, chunk, lc);
    }
  }
  std::copy(saved_nokey, saved_nokey + 32, code_nokey);
}

TEST_F(KeyIndex, PreviousKeyListIsSortedBeforeClearing) {
  // A build listing 256 keys or more has its list sorted by the next build; the entries
  // past the new count keep that order.
  SetSeeds({"###-#@-##@##"});
  std::vector<uint8_t> chunk = Random(3000, 30);
  std::vector<int32_t> lc;
  CreateKeyList(chunk.data(), 3000, 0, f_.get(), lc);
  const int32_t nb1 = f_->keycode_first_list_nb[0];
  ASSERT_GE(nb1, 256);
  std::vector<int32_t> sorted(f_->keycode_first_list_pos[0].begin(),
                              f_->keycode_first_list_pos[0].begin() + nb1);
  std::sort(sorted.begin(), sorted.end());
  std::vector<uint8_t> tiny = Letters("GATTACAGATTACA");
  CreateKeyList(tiny.data(), 14, 0, f_.get(), lc);
  const int32_t nb2 = f_->keycode_first_list_nb[0];
  ASSERT_EQ(nb2, 3);
  for (int32_t j = nb2; j < nb1; ++j) ASSERT_EQ(f_->keycode_first_list_pos[0][j], sorted[j]);
  ExpectMatchesBruteForce(0, tiny, lc);
}

TEST(CompareInts, OrdersAscending) {
  int32_t a = -5, b = 7, c = 7;
  EXPECT_EQ(CompareInts(&a, &b), -1);
  EXPECT_EQ(CompareInts(&b, &a), 1);
  EXPECT_EQ(CompareInts(&b, &c), 0);
  int32_t big = 2000000000, small = -2000000000;  // no overflow of a difference
  EXPECT_EQ(CompareInts(&big, &small), 1);
}

TEST(SeedTableLimits, SeedsAbove30BitsEndTheRun) {
  auto saved_motif = gp_motif;
  auto saved_nb = gp_nb_motifs;
  int32_t saved_w0 = gp_motif_weight[0], saved_w1 = gp_motif_weight[1];
  gp_motif = {"###############", "################"};  // 30 and 32 bits
  gp_nb_motifs = 1;
  gp_motif_weight[0] = 30;
  gp_motif_weight[1] = 32;
  auto ok = vrim_test::RunInChild([] { CheckSeedTableLimits(); });
  EXPECT_EQ(ok.status, 0);
  EXPECT_EQ(ok.err, "");
  gp_nb_motifs = 2;
  auto bad = vrim_test::RunInChild([] { CheckSeedTableLimits(); });
  EXPECT_EQ(bad.status, 1);
  EXPECT_EQ(bad.err,
            "* Error : \"seed ################ has a weight of 32 bits, more than the 30 bits "
            "supported : please change the seed(s) with the -p parameter\" \n");
  // The index refuses it too, before any table is made.
  auto index = vrim_test::RunInChild([] {
    std::unique_ptr<Feature> f;
    InitFeature(f);
    std::vector<uint8_t> chunk(40, 0);
    std::vector<int32_t> lc;
    CreateKeyList(chunk.data(), 40, 1, f.get(), lc);
  });
  EXPECT_EQ(index.status, 1);
  EXPECT_EQ(index.err, bad.err);
  gp_motif = saved_motif;
  gp_nb_motifs = saved_nb;
  gp_motif_weight[0] = saved_w0;
  gp_motif_weight[1] = saved_w1;
}

TEST(FeatureRecord, FreshRecordIsEmpty) {
  std::unique_ptr<Feature> f;
  InitFeature(f);
  ASSERT_NE(f, nullptr);
  EXPECT_FALSE(f->buffer01.empty());  // grows on demand in the aligners
  for (int32_t v : f->TUcount) EXPECT_EQ(v, 0);
  for (int s = 0; s < kMaxSeeds; ++s) {
    EXPECT_TRUE(f->keycode_first[s].empty());
    EXPECT_TRUE(f->keycode_bucket[s].empty());
    EXPECT_TRUE(f->keycode_count[s].empty());
    EXPECT_EQ(f->keycode_first_list_pos[s].size(), 16384u);
    EXPECT_EQ(f->keycode_first_list_nb[s], 0);
  }
  EXPECT_EQ(f->tl_head, nullptr);
  EXPECT_EQ(f->tl_tail, nullptr);
  EXPECT_EQ(f->list_MA_head, nullptr);
  EXPECT_EQ(f->list_MA_tail, nullptr);
  EXPECT_EQ(f->scan_pos, 0);
  EXPECT_EQ(f->chunk2_index, 0);
  EXPECT_EQ(f->first_offset, 0);
  EXPECT_EQ(f->ungapped_threshold, 0);
  EXPECT_EQ(f->gapped_threshold, 0);
  const int64_t counters[] = {f->time_preproc,        f->time_hits,          f->time_align,
                              f->time_postproc,       f->nb_keys_removed,    f->nb_single_hit,
                              f->nb_single_hit_tests, f->nb_single_hit_exts, f->nb_chains_built,
                              f->nb_align_detected,   f->nb_grouping_tests,  f->nb_align_postpros,
                              f->nb_align_linked};
  for (int64_t c : counters) EXPECT_EQ(c, 0);
  for (const auto& row : f->tri_pair) {
    for (int32_t v : row) ASSERT_EQ(v, 0);
  }
}

}  // namespace
}  // namespace vrim
