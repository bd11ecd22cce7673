// Key index of a chunk: exclusion marks, trimming, both list layouts and reuse of the
// per-seed tables from chunk to chunk.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "child_run.h"
#include "main/strand.h"
#include "seed/key_index.h"
#include "seed/seeds.h"
#include "test_run.h"

namespace vrim {
namespace {

constexpr uint8_t A = 0, C = 1, G = 2, T = 3, N = 6;

// Key of a window read straight from the seed rule: every letter of the window must be
// keyable; '#' adds the 2-bit nucleotide, '@' its low bit. -1 for no key.
int64_t RefKey(const std::string& pattern, const uint8_t* w,
               const uint8_t* nokey = code_nokey_default) {
  int64_t key = 0;
  for (size_t j = 0; j < pattern.size(); ++j) {
    if (nokey[w[j]]) return -1;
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
std::vector<int32_t> Read(const KeyTables& f, int s, uint32_t k, const std::vector<int32_t>& lc) {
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
  void SetUp() override { s_ = t_.MakeStrand(); }
  void SetSeeds(const std::vector<std::string>& seeds) {
    t_.opt.gp_motif = seeds;
    t_.opt.gp_nb_motifs = static_cast<int32_t>(seeds.size());
    for (size_t s = 0; s < seeds.size(); ++s) {
      t_.opt.gp_motif_weight[s] = Weight(seeds[s]);
      t_.opt.gp_motif_span[s] = static_cast<int32_t>(seeds[s].size());
    }
    t_.Derive();
  }
  int Build(const std::vector<uint8_t>& chunk, int32_t n, int s, std::vector<int32_t>& lc) {
    return CreateKeyList(chunk.data(), n, s, t_.run, s_->keys, s_->counters, lc);
  }
  // Checks every key of seed s against a brute-force index of the chunk (no trimming).
  void ExpectMatchesBruteForce(int s, const std::vector<uint8_t>& chunk,
                               const std::vector<int32_t>& lc) {
    const std::string& pattern = t_.opt.gp_motif[s];
    const int32_t span = static_cast<int32_t>(pattern.size());
    std::map<int64_t, std::vector<int32_t>> expected;
    for (int32_t i = 0; i + span <= static_cast<int32_t>(chunk.size()); ++i) {
      int64_t k = RefKey(pattern, chunk.data() + i, t_.run.code_nokey);
      if (k >= 0 && !RefExcluded(pattern, static_cast<uint32_t>(k))) {
        expected[k].push_back(i + span);
      }
    }
    const uint32_t nkeys = 1u << Weight(pattern);
    int mismatches = 0;
    for (uint32_t k = 0; k < nkeys && mismatches < 5; ++k) {
      auto it = expected.find(k);
      std::vector<int32_t> want = it == expected.end() ? std::vector<int32_t>{} : it->second;
      std::vector<int32_t> got = Read(s_->keys, s, k, lc);
      if (got != want) {
        ++mismatches;
        ADD_FAILURE() << "key " << k << ": " << got.size() << " positions, want " << want.size();
      }
    }
  }

  vrim_test::TestRun t_;
  std::unique_ptr<Strand> s_;
};

TEST_F(KeyIndex, ChunkShorterThanSpanGivesNoPosition) {
  SetSeeds({"###-#@-##@##", "###--#-#--#-###"});
  std::vector<uint8_t> chunk = Random(14, 1);  // 12 <= 14 < 15
  std::vector<int32_t> lc0, lc1;
  Build(chunk, 14, 1, lc1);
  EXPECT_TRUE(lc1.empty());
  EXPECT_EQ(s_->keys.keycode_first_list_nb[1], 0);
  for (int32_t v : s_->keys.keycode_first[1]) ASSERT_LT(v, 0);
  // The shorter seed still indexes its three windows.
  Build(chunk, 14, 0, lc0);
  ExpectMatchesBruteForce(0, chunk, lc0);
}

TEST_F(KeyIndex, HomopolymerOfTheDefaultSeedIsExcluded) {
  SetSeeds({"###-#@-##@##"});
  std::vector<uint8_t> chunk(100, A);
  std::vector<int32_t> lc;
  EXPECT_EQ(Build(chunk, 100, 0, lc), 0);
  EXPECT_TRUE(lc.empty());
  EXPECT_EQ(s_->keys.keycode_first[0][0], -2);
  EXPECT_EQ(s_->keys.keycode_count[0][0], 0);
  // All C: 01 at each '#', 1 at each '@'; all T is the top key.
  EXPECT_EQ(s_->keys.keycode_first[0][87733], -2);
  EXPECT_EQ(s_->keys.keycode_first[0][262143], -2);
}

TEST_F(KeyIndex, ExclusionMarksFollowTheSeedWeight) {
  const std::string seeds[] = {"###-#@-##@##", "######", "#######@@", "########"};
  for (const std::string& seed : seeds) {
    SetSeeds({seed});
    s_ = t_.MakeStrand();
    std::vector<uint8_t> chunk = Random(64, 2);
    std::vector<int32_t> lc;
    Build(chunk, 64, 0, lc);
    const uint32_t nkeys = 1u << Weight(seed);
    int marked = 0;
    for (uint32_t k = 0; k < nkeys; ++k) {
      bool excluded = s_->keys.keycode_first[0][k] == -2;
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
  Build(chunk, 120, 0, lc);
  EXPECT_TRUE(lc.empty());  // every window of 12 letters holds an N
  // N at the joker of "#-#": the windows at starts 10, 22, ... give no key.
  Build(chunk, 120, 1, lc);
  ExpectMatchesBruteForce(1, chunk, lc);
  for (uint32_t k = 0; k < 16; ++k) {
    for (int32_t p : Read(s_->keys, 1, k, lc)) EXPECT_NE(p % 12, 1) << "window over an N at " << p;
  }
}

TEST_F(KeyIndex, SmallLayoutHoldsListedKeysInOrderOfFirstOccurrence) {
  // "####" over AAAAAAACGTC: key 0 at 4, 5, 6, 7; AAAC 8; AACG 9; ACGT 10; CGTC 11.
  SetSeeds({"####"});
  t_.opt.gp_trim = 0;
  std::vector<uint8_t> chunk = Letters("AAAAAAACGTC");
  std::vector<int32_t> lc;
  Build(chunk, 11, 0, lc);
  EXPECT_EQ(lc, (std::vector<int32_t>{4, 5, 6, 7, -1, 8, -1, 9, -1, 10, -1, 11, -1}));
  const uint32_t aaac = 1, aacg = 0b00000110, acgt = 0b00011011, cgtc = 0b01101101;
  EXPECT_EQ(s_->keys.keycode_first[0][0], 0);
  EXPECT_EQ(s_->keys.keycode_first[0][aaac], 5);
  EXPECT_EQ(s_->keys.keycode_first[0][aacg], 7);
  EXPECT_EQ(s_->keys.keycode_first[0][acgt], 9);
  EXPECT_EQ(s_->keys.keycode_first[0][cgtc], 11);
  EXPECT_EQ(s_->keys.keycode_first_list_nb[0], 5);
  // The build made the key list of its own seed slot only.
  EXPECT_EQ(s_->keys.keycode_first_list_pos[0].size(), 16384u);
  EXPECT_TRUE(s_->keys.keycode_first_list_pos[kMaxSeeds - 1].empty());
  EXPECT_EQ(s_->keys.keycode_count[0][0], 4);
  EXPECT_EQ(Read(s_->keys, 0, 0, lc), (std::vector<int32_t>{4, 5, 6, 7}));
  EXPECT_EQ(Read(s_->keys, 0, cgtc, lc), (std::vector<int32_t>{11}));
  EXPECT_EQ(s_->counters.nb_keys_removed, 0);
}

TEST_F(KeyIndex, TrimmingWithTheWholeKeySpaceAsThreshold) {
  // 8 bits and -t 16: X = (1 - 16/16) x 256 = 0, so the cut is the first non-empty
  // class and every key of a higher class goes.
  SetSeeds({"####"});
  t_.opt.gp_trim = 16;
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
    Build(chunk, static_cast<int32_t>(chunk.size()), 0, lc);
    removed_total += c.removed;
    EXPECT_EQ(s_->counters.nb_keys_removed, removed_total) << c.text;
    EXPECT_EQ(lc, c.list) << c.text;
    if (c.removed > 0) {
      EXPECT_EQ(Read(s_->keys, 0, 0, lc), std::vector<int32_t>{}) << c.text;
    }
  }
}

TEST_F(KeyIndex, NoTrimmingWithZeroThreshold) {
  SetSeeds({"########"});  // 16 bits
  t_.opt.gp_trim = 0;
  // A very repetitive chunk with many distinct keys: a random 50 kb block repeated.
  std::vector<uint8_t> block = Random(50000, 4);
  std::vector<uint8_t> chunk;
  for (int r = 0; r < 8; ++r) chunk.insert(chunk.end(), block.begin(), block.end());
  std::vector<int32_t> lc;
  Build(chunk, static_cast<int32_t>(chunk.size()), 0, lc);
  EXPECT_EQ(s_->keys.keycode_first_list_nb[0], kKeyListMax);
  EXPECT_EQ(s_->counters.nb_keys_removed, 0);
  ExpectMatchesBruteForce(0, chunk, lc);
  // The same chunk with a large threshold loses its most frequent keys.
  t_.opt.gp_trim = 200;
  Build(chunk, static_cast<int32_t>(chunk.size()), 0, lc);
  EXPECT_GT(s_->counters.nb_keys_removed, 0);
}

TEST_F(KeyIndex, OverflowLayoutDelimitsEveryKey) {
  SetSeeds({"###-#@-##@##"});
  std::vector<uint8_t> chunk = Random(100000, 5);
  std::vector<int32_t> lc;
  Build(chunk, 100000, 0, lc);
  ASSERT_EQ(s_->keys.keycode_first_list_nb[0], kKeyListMax);
  EXPECT_EQ(s_->counters.nb_keys_removed, 0);  // 0.001 x 512 < 1: an 18-bit seed keeps every key
  const int32_t nkeys = 1 << 18;
  ASSERT_FALSE(lc.empty());
  EXPECT_EQ(lc.back(), -1);
  EXPECT_EQ(s_->keys.keycode_first[0][nkeys], static_cast<int32_t>(lc.size()));
  for (int32_t k = 0; k < nkeys; ++k) {
    ASSERT_LE(s_->keys.keycode_first[0][k], s_->keys.keycode_first[0][k + 1]);
  }
  ExpectMatchesBruteForce(0, chunk, lc);
}

TEST_F(KeyIndex, ChunkAfterAnOverflowStillExcludesLowComplexityKeys) {
  SetSeeds({"###-#@-##@##"});
  std::vector<uint8_t> big = Random(200000, 6);
  std::vector<int32_t> lc;
  Build(big, 200000, 0, lc);
  ASSERT_EQ(s_->keys.keycode_first_list_nb[0], kKeyListMax);

  std::vector<uint8_t> small =
      Letters(std::string(30, 'A') + "GATTACA" + std::string(20, 'C') + std::string(20, 'G') +
              std::string(20, 'T') + "ACACACACACACACAC" + "GTGGTTGTGTGGGTTT");
  std::vector<uint8_t> tail = Random(400, 7);
  small.insert(small.end(), tail.begin(), tail.end());
  Build(small, static_cast<int32_t>(small.size()), 0, lc);
  ASSERT_LT(s_->keys.keycode_first_list_nb[0], kKeyListMax);
  for (uint32_t k : {0u, 87733u, 174410u, 262143u}) EXPECT_EQ(s_->keys.keycode_first[0][k], -2);
  ExpectMatchesBruteForce(0, small, lc);

  // And a third, overflowing again, reads right after the small one.
  std::vector<uint8_t> big2 = Random(150000, 8);
  Build(big2, 150000, 0, lc);
  ExpectMatchesBruteForce(0, big2, lc);
}

TEST_F(KeyIndex, ReusedTablesAreClearedBetweenSmallBuilds) {
  // Two seeds, several chunks in turn; more than 256 listed keys sorts the list first.
  SetSeeds({"#@#-##", "###--#-#--#-###"});
  for (uint32_t round = 0; round < 4; ++round) {
    std::vector<uint8_t> chunk = Random(900 + 500 * round, 10 + round);
    for (int s = 0; s < 2; ++s) {
      std::vector<int32_t> lc;
      Build(chunk, static_cast<int32_t>(chunk.size()), s, lc);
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
  t_.opt.gp_trim = 0;
  std::mt19937 gen(21);
  std::vector<uint8_t> chunk(6000);
  for (auto& x : chunk) x = static_cast<uint8_t>(gen() % 8 == 0 ? gen() % 32 : gen() % 4);
  for (int masked = 0; masked < 2; ++masked) {
    t_.opt.gp_lowercase = masked;
    t_.Derive();
    for (int s = 0; s < 4; ++s) {
      std::vector<int32_t> lc;
      Build(chunk, static_cast<int32_t>(chunk.size()), s, lc);
      const int32_t span = t_.opt.gp_motif_span[s];
      int found = 0;
      for (int32_t i = 0; i + span <= static_cast<int32_t>(chunk.size()); ++i) {
        int64_t k = WindowKey(t_.run.gv_seed_layout[s], t_.run.code_nokey, chunk.data() + i);
        if (k < 0 || s_->keys.keycode_first[s][k] == -2) continue;
        std::vector<int32_t> pos = Read(s_->keys, s, static_cast<uint32_t>(k), lc);
        found += std::find(pos.begin(), pos.end(), i + span) != pos.end();
        ASSERT_EQ(k, RefKey(t_.opt.gp_motif[s], chunk.data() + i, t_.run.code_nokey));
      }
      size_t listed = 0;
      for (int32_t v : lc) listed += v >= 0;
      EXPECT_EQ(static_cast<size_t>(found), listed) << "seed " << s << " masked " << masked;
      ExpectMatchesBruteForce(s, chunk, lc);
    }
  }
}

TEST_F(KeyIndex, PreviousKeyListIsSortedBeforeClearing) {
  // A build listing 256 keys or more has its list sorted by the next build; the entries
  // past the new count keep that order.
  SetSeeds({"###-#@-##@##"});
  std::vector<uint8_t> chunk = Random(3000, 30);
  std::vector<int32_t> lc;
  Build(chunk, 3000, 0, lc);
  const int32_t nb1 = s_->keys.keycode_first_list_nb[0];
  ASSERT_GE(nb1, 256);
  std::vector<int32_t> sorted(s_->keys.keycode_first_list_pos[0].begin(),
                              s_->keys.keycode_first_list_pos[0].begin() + nb1);
  std::sort(sorted.begin(), sorted.end());
  std::vector<uint8_t> tiny = Letters("GATTACAGATTACA");
  Build(tiny, 14, 0, lc);
  const int32_t nb2 = s_->keys.keycode_first_list_nb[0];
  ASSERT_EQ(nb2, 3);
  for (int32_t j = nb2; j < nb1; ++j) ASSERT_EQ(s_->keys.keycode_first_list_pos[0][j], sorted[j]);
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
  vrim_test::TestRun t;
  t.opt.gp_motif = {"###############", "################"};  // 30 and 32 bits
  t.opt.gp_nb_motifs = 1;
  t.opt.gp_motif_weight[0] = 30;
  t.opt.gp_motif_weight[1] = 32;
  auto ok = vrim_test::RunInChild([&] { CheckSeedTableLimits(t.opt); });
  EXPECT_EQ(ok.status, 0);
  EXPECT_EQ(ok.err, "");
  t.opt.gp_nb_motifs = 2;
  t.Derive();
  auto bad = vrim_test::RunInChild([&] { CheckSeedTableLimits(t.opt); });
  EXPECT_EQ(bad.status, 1);
  EXPECT_EQ(bad.err,
            "* Error : \"seed ################ has a weight of 32 bits, more than the 30 bits "
            "supported : please change the seed(s) with the -p parameter\" \n");
  // The index refuses it too, before any table is made.
  auto index = vrim_test::RunInChild([&] {
    std::unique_ptr<Strand> f = t.MakeStrand();
    std::vector<uint8_t> chunk(40, 0);
    std::vector<int32_t> lc;
    CreateKeyList(chunk.data(), 40, 1, t.run, f->keys, f->counters, lc);
  });
  EXPECT_EQ(index.status, 1);
  EXPECT_EQ(index.err, bad.err);
}

TEST(StrandRecord, FreshRecordIsEmpty) {
  vrim_test::TestRun t;
  std::unique_ptr<Strand> f = t.MakeStrand();
  ASSERT_NE(f, nullptr);
  EXPECT_FALSE(f->assembly.buffer01.empty());  // grows on demand in the aligners
  for (int32_t v : f->limits.TUcount) EXPECT_EQ(v, 0);
  for (int s = 0; s < kMaxSeeds; ++s) {
    EXPECT_TRUE(f->keys.keycode_first[s].empty());
    EXPECT_TRUE(f->keys.keycode_count[s].empty());
    EXPECT_TRUE(f->keys.keycode_first_list_pos[s].empty());  // made by the seed's build
    EXPECT_EQ(f->keys.keycode_first_list_nb[s], 0);
  }
  EXPECT_EQ(f->scan.tl_head, nullptr);
  EXPECT_EQ(f->scan.tl_tail, nullptr);
  EXPECT_EQ(f->assembly.list_MA_head, nullptr);
  EXPECT_EQ(f->assembly.list_MA_tail, nullptr);
  EXPECT_EQ(f->scan.scan_pos, 0);
  EXPECT_EQ(f->scan.chunk2_index, 0);
  EXPECT_EQ(f->scan.first_offset, 0);
  EXPECT_EQ(f->limits.ungapped_threshold, 0);
  EXPECT_EQ(f->limits.gapped_threshold, 0);
  const StrandCounters& c = f->counters;
  const int64_t counters[] = {c.time_preproc,        c.time_hits,          c.time_align,
                              c.time_postproc,       c.nb_keys_removed,    c.nb_single_hit,
                              c.nb_single_hit_tests, c.nb_single_hit_exts, c.nb_chains_built,
                              c.nb_align_detected,   c.nb_grouping_tests,  c.nb_align_postpros,
                              c.nb_align_linked};
  for (int64_t v : counters) EXPECT_EQ(v, 0);
  for (const auto& row : f->tri.tri_pair) {
    for (int32_t v : row) ASSERT_EQ(v, 0);
  }
}

}  // namespace
}  // namespace vrim
