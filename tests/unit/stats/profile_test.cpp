/*
 * Checks that a run profile survives being turned into text and back with no bit changed, and that
 * text or files which don't hold one are refused with a telling message. One sample profile feeds
 * the tests: it is formatted and parsed in memory, cut or altered to make bad inputs, and written
 * to disk and read again.
 */
#include "stats/profile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

namespace vrim {
namespace {

RunProfile Sample() {
  RunProfile p;
  p.nb_files = 2;
  p.m = 1667825;
  p.n = 7;
  p.m_per_chunk = 1;
  // Starts at -3, so a negative count makes the trip too; i = 5 puts 4997 in [1][1].
  for (int i = 0; i < 8; ++i) p.nuc_count[i / 4][i % 4] = 1000 * i - 3;
  for (int i = 0; i < 128; ++i) p.trinuc_count[i / 64][i % 64] = i * 17;
  // Values whose shortest decimal forms would not read back exactly.
  p.base_freq[0] = 1.0 / 3.0;
  p.base_freq[1] = std::numeric_limits<double>::denorm_min();
  p.base_freq[2] = -0.0;
  p.base_freq[3] = 0.1 + 0.2;
  p.pair_prob[3][3] = std::nextafter(1.0, 0.0);
  p.scores_before[0][0] = INT32_MIN;
  p.scores[31][31] = INT32_MAX;
  p.lambda = 0.17758183954656124;
  p.K = 0.16210385640118514;
  // Fills the antidiagonal with falling magnitudes: i = 1 stores 65/64 / 2 = 0.5078125 at [1][62].
  for (int i = 0; i < 64; ++i) p.trinuc_prob[i][63 - i] = std::ldexp(1.0 + i / 64.0, -i);
  return p;
}

TEST(RunProfile, TextReadsBackBitForBit) {
  const RunProfile p = Sample();
  RunProfile q;
  std::string error;
  ASSERT_TRUE(ParseRunProfile(FormatRunProfile(p), q, error)) << error;
  // Comparing bytes tells -0.0 from 0.0, which == treats as equal.
  EXPECT_EQ(std::memcmp(&p, &q, sizeof p), 0);
  EXPECT_TRUE(std::signbit(q.base_freq[2]));
}

TEST(RunProfile, RejectsOtherFiles) {
  const std::string good = FormatRunProfile(Sample());
  // The reason is matched as a substring, so the rest of the message may change freely.
  struct Case {
    std::string text;
    const char* reason;
  } cases[] = {
      {"", "is not a run profile"},
      {"vrim-profile 2\n" + good.substr(good.find('\n') + 1), "of version 2"},
      {good.substr(0, good.size() / 2), "is damaged: field trinuc_prob"},
      {good.substr(0, good.rfind("end")), "does not end"},
      {good + "extra\n", "does not end"},
      {good.substr(0, good.find("files")) + "filez" + good.substr(good.find("files") + 5),
       "field files missing"},
      {good.substr(0, good.find("\nm ")) + "\nm 12x" + good.substr(good.find("\nn ")),
       "field m has a bad"},
  };
  for (const Case& c : cases) {
    RunProfile q;
    std::string error;
    EXPECT_FALSE(ParseRunProfile(c.text, q, error));
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
  }
}

TEST(RunProfile, FileIsWrittenWholeOrNotAtAll) {
  const std::string path = testing::TempDir() + "vrim_profile_test.prof";
  std::string error;
  ASSERT_TRUE(WriteRunProfile(Sample(), path, error)) << error;
  RunProfile q;
  ASSERT_TRUE(ReadRunProfile(path, q, error)) << error;
  EXPECT_EQ(q.m, 1667825);
  // Also sets up the failing read below, which needs this path to be gone.
  std::remove(path.c_str());
  EXPECT_FALSE(WriteRunProfile(Sample(), "/nonexistent-dir/x.prof", error));
  EXPECT_FALSE(ReadRunProfile(path, q, error));
  EXPECT_NE(error.find("cannot be read"), std::string::npos);
}

}  // namespace
}  // namespace vrim
