// The index of many chunks: per key, exactly the positions each chunk's own index keeps
// (exclusions, trimming, both list layouts), chunk after chunk.
#include "seed/multi_index.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "seed/key_index.h"
#include "test_run.h"

namespace vrim {
namespace {

// The positions of key k in a chunk's own index, read as the scans read them.
std::vector<int32_t> OwnList(const KeyTables& keys, int s, const std::vector<int32_t>& list,
                             int32_t k) {
  std::vector<int32_t> out;
  int32_t i = keys.keycode_first[s][static_cast<size_t>(k)];
  if (i < 0) return out;
  const int32_t e = keys.keycode_first[s][static_cast<size_t>(k) + 1];
  for (; i != e && list[static_cast<size_t>(i)] >= 0; ++i)
    out.push_back(list[static_cast<size_t>(i)]);
  return out;
}

struct Case {
  const char* name;
  std::vector<std::string> seeds;
  double trim;
  std::vector<int32_t> sizes;  // chunk sizes; repeats make over-represented keys
};

class MultiIndexTest : public ::testing::TestWithParam<Case> {};

TEST_P(MultiIndexTest, EachKeyHoldsTheUnionOfTheChunksOwnLists) {
  const Case& tc = GetParam();
  vrim_test::TestRun t;
  t.SetSeeds(tc.seeds);
  t.opt.gp_trim = tc.trim;
  std::mt19937 rng(7);
  std::vector<uint8_t> letters;
  std::vector<int32_t> start, size;
  for (size_t c = 0; c < tc.sizes.size(); ++c) {
    start.push_back(static_cast<int32_t>(letters.size()));
    size.push_back(tc.sizes[c]);
    // Odd chunks are a short repeat unit (a few keys very often), even ones random, with
    // an N now and then.
    for (int32_t p = 0; p < tc.sizes[c]; ++p) {
      uint8_t x = (c % 2) ? static_cast<uint8_t>((p * 7 / 3) % 4) : static_cast<uint8_t>(rng() % 4);
      if (rng() % 97 == 0) x = 6;
      letters.push_back(x);
    }
  }
  const int32_t nb = static_cast<int32_t>(size.size());
  KeyTables scratch;
  AllocInitKeyTables(scratch);
  std::vector<int64_t> counters(static_cast<size_t>(nb), 0);
  MultiKeyIndex index;
  BuildMultiKeyIndex(letters.data(), nb, size.data(), start.data(), t.run, scratch, counters,
                     index);

  KeyTables own;
  AllocInitKeyTables(own);
  for (int s = 0; s < t.opt.gp_nb_motifs; ++s) {
    const int32_t nkeys = int32_t{1} << t.opt.gp_motif_weight[s];
    std::vector<std::vector<ChunkPosition>> expect(static_cast<size_t>(nkeys));
    int64_t removed = 0;
    for (int32_t c = 0; c < nb; ++c) {
      StrandCounters own_counters;
      std::vector<int32_t> list;
      CreateKeyList(letters.data() + start[c], size[c], s, t.run, own, own_counters, list);
      removed += own_counters.nb_keys_removed;
      for (int32_t k = 0; k < nkeys; ++k)
        for (int32_t g : OwnList(own, s, list, k)) expect[static_cast<size_t>(k)].push_back({c, g});
    }
    for (int32_t k = 0; k < nkeys; ++k) {
      const uint32_t b = index.key_begin[s][static_cast<size_t>(k)];
      const uint32_t e = index.key_begin[s][static_cast<size_t>(k) + 1];
      ASSERT_EQ(e - b, expect[static_cast<size_t>(k)].size()) << "seed " << s << " key " << k;
      for (uint32_t i = b; i < e; ++i) {
        EXPECT_EQ(index.At(s, i).chunk, expect[static_cast<size_t>(k)][i - b].chunk);
        EXPECT_EQ(index.At(s, i).g, expect[static_cast<size_t>(k)][i - b].g);
      }
    }
    if (s == 0) {
      int64_t counted = 0;
      for (const int64_t c : counters) counted += c;
      EXPECT_GE(counted, removed);  // both seeds' removals are counted per chunk
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MultiIndexTest,
    ::testing::Values(
        Case{"default_seeds", {"###-#@-##@##", "###--#-#--#-###"}, 0.001, {300, 2000, 5, 800, 12}},
        // weight 8: 256 keys, -t 16 trims every key above the first non-empty class
        Case{"trimmed_small_keys", {"####"}, 16.0, {400, 900, 50, 3000}},
        // more than 16384 distinct keys in a chunk: the overflow layout
        Case{"overflow_layout", {"########"}, 0.1, {40000, 1000, 30000}},
        Case{"no_trim", {"##@#-#"}, 0.0, {100, 100, 100, 13, 2}}),
    [](const ::testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

// The chunk of every letter of every chunk, read off the lookup: layouts with gaps between
// the chunks, empty chunks, many chunks in one block, a long chunk among short ones.
struct LookupCase {
  const char* name;
  std::vector<int32_t> sizes;
  int32_t gap;  // letters between two chunks
};

class ChunkLookupTest : public ::testing::TestWithParam<LookupCase> {};

TEST_P(ChunkLookupTest, EveryLetterFindsItsChunk) {
  const LookupCase& tc = GetParam();
  std::vector<int32_t> start;
  int32_t at = 0;
  for (int32_t n : tc.sizes) {
    start.push_back(at);
    at += n + tc.gap;
  }
  const int32_t nb = static_cast<int32_t>(tc.sizes.size());
  MultiKeyIndex index;
  BuildChunkLookup(nb, tc.sizes.data(), start.data(), index);
  for (int32_t c = 0; c < nb; ++c)
    for (int32_t x = 0; x < tc.sizes[static_cast<size_t>(c)]; ++x)
      ASSERT_EQ(index.ChunkOf(static_cast<uint32_t>(start[static_cast<size_t>(c)] + x)), c)
          << "letter " << x << " of chunk " << c;
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, ChunkLookupTest,
    ::testing::Values(LookupCase{"one_chunk", {777}, 0},
                      LookupCase{"alike_with_gaps", {50, 50, 50, 50}, 1},
                      LookupCase{"empty_chunks", {10, 0, 0, 7, 0, 30}, 0},
                      LookupCase{"tiny_after_long", {5000, 1, 2, 1, 3, 1, 1, 2, 1}, 0},
                      LookupCase{"long_after_tiny", {1, 1, 1, 1, 1, 1, 1, 1, 9000, 4}, 2}),
    [](const ::testing::TestParamInfo<LookupCase>& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace vrim
