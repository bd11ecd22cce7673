// Progress bar: the spread of the dots over the chunks and the dots due at a position.
#include "main/progress.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/messages.h"
#include "child_run.h"

namespace vrim {
namespace {

class Progress : public ::testing::Test {
 protected:
  // Calls ProgressUpdate at each position in a child and returns its error stream plus the
  // dots counted after each call, as "<stderr>|n1,n2,...".
  std::string RunDots(const std::vector<int64_t>& positions, int64_t total, int32_t chunk) {
    auto r = vrim_test::RunInChild([&] {
      StrandProgress f{&opt_, &dots_, chunk, 0};
      std::string counts;
      for (int64_t p : positions) {
        ProgressUpdate(p, total, f);
        counts += std::to_string(f.dots_done) + ",";
      }
      std::fflush(stderr);
      std::printf("%s", counts.c_str());
    });
    return r.err + "|" + r.out;
  }
  Options opt_;
  std::vector<int32_t> dots_;
};

TEST_F(Progress, BarWidthDependsOnTheStrands) {
  const int32_t widths[3] = {80, 80, 40};
  for (int32_t r = 0; r < 3; ++r) {
    opt_.gp_reverse = r;
    EXPECT_EQ(ProgressBarWidth(opt_), widths[r]);
  }
}

TEST_F(Progress, DotsTableSpreadsTheWidth) {
  struct Case {
    int32_t reverse;
    std::vector<int32_t> sizes;
    std::vector<int32_t> want;
  };
  const Case cases[] = {
      {0, {10, 10, 20}, {20, 20, 40}},
      {2, {10, 10, 20}, {10, 10, 20}},
      // ceil(80 x 1 / 1000) = 1, then the rest.
      {1, {1, 999}, {1, 79}},
      // Sizes whose products exceed 32 bits: ceil(39.02) = 40, ceil(78.05) = 79, 80.
      {0, {2000000000, 2000000000, 100000000}, {40, 39, 1}},
      {2, {7}, {40}},
  };
  for (const Case& c : cases) {
    opt_.gp_reverse = c.reverse;
    std::vector<int32_t> got =
        ComputeDotsTable(opt_, static_cast<int32_t>(c.sizes.size()), c.sizes.data());
    EXPECT_EQ(got, c.want) << c.sizes.size() << " chunks, reverse " << c.reverse;
  }
}

TEST_F(Progress, SelectedChunkWritesTheWholeWidth) {
  opt_.gp_selected_chunk = 1;
  opt_.gp_reverse = 2;  // W = 40, n = 1000
  // pos 0: none; 100: 40 x 100 > d x 1000 for d < 4; 101: 4040 > 4000 gives one more;
  // 1000 and beyond: up to 40.
  std::string want = std::string(40, '.') + "|0,4,5,40,40,";
  EXPECT_EQ(RunDots({0, 100, 101, 1000, 5000}, 1000, 0), want);
}

TEST_F(Progress, AllChunksUseTheChunkShare) {
  opt_.gp_selected_chunk = 0;
  dots_ = {3, 7};
  // L = 7, n = 700: pos 100 gives 1 dot, 350 gives d < 3.5 -> 4, 700 gives 7.
  EXPECT_EQ(RunDots({100, 350, 700, 701}, 700, 1), std::string(7, '.') + "|1,4,7,7,");
  EXPECT_EQ(RunDots({700}, 700, 0), "...|3,");
}

TEST_F(Progress, MessageAfterDotsStartsAFreshLine) {
  opt_.gp_selected_chunk = 0;
  dots_ = {2};
  auto r = vrim_test::RunInChild([this] {
    StrandProgress f{&opt_, &dots_, 0, 0};
    ProgressUpdate(10, 10, f);
    if (gv_progress_pending != 1) std::_Exit(3);
    ProtocolMessage("* Warning : \"w\"");
    if (gv_progress_pending != 0) std::_Exit(4);
  });
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "..\n* Warning : \"w\" \n");
}

}  // namespace
}  // namespace vrim

namespace vrim {
namespace {

// The terminal line: share with one decimal, clocks as h:mm:ss, the time left from the rate
// so far (none below 1%).
TEST(ProgressLine, ShareElapsedAndTimeLeft) {
  EXPECT_EQ(ProgressLine(0.42, 65), "   42.0%  elapsed 0:01:05  left ~0:01:30  ");
  EXPECT_EQ(ProgressLine(0.005, 3), "    0.5%  elapsed 0:00:03  left  -:--:--  ");
  EXPECT_EQ(ProgressLine(0.5, 3600), "   50.0%  elapsed 1:00:00  left ~1:00:00  ");
  EXPECT_EQ(ProgressLine(1.0, 3725), "  100.0%  elapsed 1:02:05  left  0:00:00  ");
}

}  // namespace
}  // namespace vrim
