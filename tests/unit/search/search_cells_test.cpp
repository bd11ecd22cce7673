// Diagonal cells over long scans: an end recorded on a diagonal never reaches a hit made
// 65536 positions later on the same diagonal, and a long chunk of the multi-chunk scan
// leaves no end behind for the next chunk.
#include <gtest/gtest.h>

#include "search_test_util.h"

namespace search_test {
namespace {

using vrim::ScanHitsChunks;

// ACGT windows ending at 9, 109, 65545 and 65645 (seed ####, rho 20, delta 2). The six
// pairs lie on diagonals 100, 65536, 65436, 65636, 65536 and 100; the two on diagonal 100
// are 65536 positions apart and the two on 65536 are 100 apart, so no pair is within rho:
// every hit stays alone.
TEST_F(SearchTest, EndRecordedLongAgoOnTheSameDiagonalIsOutOfReach) {
  std::string text(65660, 'N');
  for (size_t end : {9u, 109u, 65545u, 65645u}) text.replace(end - 4, 4, "ACGT");
  ScanSelf(Letters(text));
  EXPECT_EQ(f_->counters.nb_single_hit, 6);
  EXPECT_EQ(f_->counters.nb_chains_built, 0);
  EXPECT_TRUE(rec_.chains.empty());
}

// Control: the same far windows, plus one ending at 65655, 10 after 65645 and on the
// diagonal 100 of (65645, 65545) once paired with 65555: that pair chains.
TEST_F(SearchTest, NearbyHitsStillChainAfterManyBlocks) {
  std::string text(65680, 'N');
  for (size_t end : {9u, 109u, 65545u, 65555u, 65645u, 65655u}) text.replace(end - 4, 4, "ACGT");
  ScanSelf(Letters(text));
  // (65645, 65545) is recorded on diagonal 100; (65655, 65555) on the same diagonal 10
  // further: the lone hit becomes a tuple and the second one, 10 apart, a second tuple.
  ASSERT_EQ(rec_.chains.size(), 1u);
  EXPECT_EQ(rec_.chains[0].tuples, (std::vector<TupleRec>{{65645, 100, 4}, {65655, 100, 4}}));
}

// Chunk 0 is longer than 32768 letters and holds no hit; chunk 1 has one hit ending at 130.
// The hit is alone: nothing of chunk 0 may look like a recorded end near it.
TEST_F(SearchTest, LongChunkLeavesNoEndForTheNextChunk) {
  const auto idx = Letters(Ns(5) + "ACGT" + Ns(11));  // ACGT ends at 9, L1 = 20
  for (int32_t len0 : {32768, 32769, 40000, 70000}) {
    InitFeature();
    const std::string c0 = Ns(static_cast<size_t>(len0));
    const std::string c1 = Ns(126) + "ACGT" + Ns(10);
    const auto second = Letters(c0 + c1);
    const std::vector<int32_t> size = {len0, static_cast<int32_t>(c1.size())};
    const std::vector<int32_t> start = {0, len0};
    ScanHitsChunks(idx.data(), 20, second.data(), static_cast<int32_t>(second.size()), 2,
                   size.data(), start.data(), f_->ForScan(), hooks_);
    EXPECT_EQ(f_->counters.nb_single_hit, 1) << len0;
    EXPECT_EQ(f_->counters.nb_chains_built, 0) << len0;
  }
}

}  // namespace
}  // namespace search_test
