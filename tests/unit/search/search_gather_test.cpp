// The hits of one pass over a second-file chunk against the index of many chunks: for each
// chunk, exactly the hits (in the same order) that a pass against that chunk's index alone
// finds; the chunks with hits in ascending order, whether few or most of them have hits.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "search/multi_scan.h"
#include "test_run.h"

namespace vrim {
namespace {

struct GatherCase {
  const char* name;
  int32_t nchunks;
  int32_t chunk_size;
  int32_t random_len;  // random letters of the scanned chunk, after a copy of chunk 7
};

class GatherTest : public ::testing::TestWithParam<GatherCase> {};

void BuildIndex(const vrim_test::TestRun& t, const uint8_t* letters, int32_t nb,
                const int32_t* size, const int32_t* start, MultiKeyIndex& index) {
  KeyTables scratch;
  AllocInitKeyTables(scratch);
  std::vector<int64_t> counters(static_cast<size_t>(nb), 0);
  BuildMultiKeyIndex(letters, nb, size, start, t.run, scratch, counters, index);
}

TEST_P(GatherTest, EachChunkGetsTheHitsOfItsOwnIndexInOrder) {
  const GatherCase& tc = GetParam();
  vrim_test::TestRun t;
  t.SetSeeds({"###-#@-##@##", "###--#-#--#-###"});
  std::mt19937 rng(3);
  std::vector<uint8_t> letters;
  std::vector<int32_t> start, size;
  for (int32_t c = 0; c < tc.nchunks; ++c) {
    start.push_back(static_cast<int32_t>(letters.size()));
    size.push_back(tc.chunk_size);
    for (int32_t p = 0; p < tc.chunk_size; ++p) letters.push_back(static_cast<uint8_t>(rng() % 4));
  }
  std::vector<uint8_t> Y(letters.begin() + start[7], letters.begin() + start[7] + size[7]);
  for (int32_t p = 0; p < tc.random_len; ++p) Y.push_back(static_cast<uint8_t>(rng() % 4));
  const int32_t LY = static_cast<int32_t>(Y.size());

  MultiKeyIndex index;
  BuildIndex(t, letters.data(), tc.nchunks, size.data(), start.data(), index);
  ChunkHits found;
  GatherChunkHits(index, t.run, Y.data(), LY, found);
  // Called twice on the same work space: the second pass must not see the first's counts.
  GatherChunkHits(index, t.run, Y.data(), LY, found);

  ASSERT_EQ(found.begin.size(), found.chunks.size() + 1);
  size_t k = 0;
  for (int32_t c = 0; c < tc.nchunks; ++c) {
    MultiKeyIndex own;
    const int32_t at_zero = 0;
    BuildIndex(t, letters.data() + start[c], 1, &size[c], &at_zero, own);
    ChunkHits alone;
    GatherChunkHits(own, t.run, Y.data(), LY, alone);
    if (alone.hits.empty()) continue;
    ASSERT_LT(k, found.chunks.size());
    ASSERT_EQ(found.chunks[k], c);
    ASSERT_EQ(found.begin[k + 1] - found.begin[k], alone.hits.size()) << "chunk " << c;
    for (size_t h = 0; h < alone.hits.size(); ++h) {
      const PairHit& a = alone.hits[h];
      const PairHit& b = found.hits[found.begin[k] + h];
      ASSERT_TRUE(a.p() == b.p() && a.g == b.g && a.s() == b.s()) << "chunk " << c << " hit " << h;
    }
    ++k;
  }
  EXPECT_EQ(k, found.chunks.size());
  EXPECT_GT(k, 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Chunks, GatherTest,
    ::testing::Values(
        // a short scanned chunk: few of many chunks have hits (the list is sorted)
        GatherCase{"few_chunks_hit", 250, 100, 20},
        // a long one: most chunks have hits (the list is read off the counts)
        GatherCase{"most_chunks_hit", 40, 300, 3000}),
    [](const ::testing::TestParamInfo<GatherCase>& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace vrim
