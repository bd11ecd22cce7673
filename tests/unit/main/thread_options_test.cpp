/*
 * Checks the reading of a thread count from text and the default used when the count is 0.
 */
#include "main/thread_options.h"

#include <gtest/gtest.h>

namespace vrim {
namespace {

TEST(ThreadOptions, ParsesWholeNumbersInRange) {
  EXPECT_EQ(ParseThreadCount("1"), 1);
  EXPECT_EQ(ParseThreadCount("8"), 8);
  EXPECT_EQ(ParseThreadCount("256"), 256);
  EXPECT_EQ(ParseThreadCount("007"), 7);
}

TEST(ThreadOptions, RefusesEverythingElse) {
  // The longest entry is 2^64 + 1: cut to 64 bits it would read as 1, a valid count.
  for (const char* bad :
       {"0", "257", "-1", "+2", " 2", "2 ", "2.0", "x", "", "1e2", "18446744073709551617"})
    EXPECT_EQ(ParseThreadCount(bad), -1) << bad;
  EXPECT_EQ(ParseThreadCount(nullptr), -1);
}

TEST(ThreadOptions, DefaultIsTheUsableCpusCapped) {
  const int32_t n = DefaultThreadCount();
  EXPECT_GE(n, 1);
  EXPECT_LE(n, kMaxDefaultThreads);
  EXPECT_EQ(RunThreadCount(0), n);
  EXPECT_EQ(RunThreadCount(3), 3);
}

}  // namespace
}  // namespace vrim
