// The allocation message: the variable and the routine as always, then what the run was
// doing, on one line, and the error status.
#include <gtest/gtest.h>

#include <string>

#include "base/messages.h"
#include "child_run.h"

namespace vrim {
namespace {

// The first three fields go to SetRunStage as they stand, null marking an absent part; line is the
// whole text expected on the error stream.
struct StageCase {
  const char* what;
  const char* name;
  const char* file;
  const char* line;
};

TEST(AllocationMessage, NamesTheRunStage) {
  const StageCase cases[] = {
      {nullptr, nullptr, nullptr, "* Allocation Error :\"list\", function \"CreateKeyList()\"\n"},
      {"setting up the statistics", nullptr, nullptr,
       "* Allocation Error :\"list\", function \"CreateKeyList()\" while setting up the "
       "statistics\n"},
      {"reading", "in put.fa", nullptr,
       "* Allocation Error :\"list\", function \"CreateKeyList()\" while reading \"in put.fa\"\n"},
      {"searching", "chr1 x", "a.fa",
       "* Allocation Error :\"list\", function \"CreateKeyList()\" while searching \"chr1 x\" "
       "of \"a.fa\"\n"},
  };
  for (const StageCase& c : cases) {
    // AllocationError ends the process with kErrorExit, so the stage is set and the error raised
    // in a child whose status and streams can be compared.
    const vrim_test::ChildResult r = vrim_test::RunInChild([&] {
      SetRunStage(c.what, c.name, c.file);
      AllocationError("list", "CreateKeyList()");
    });
    EXPECT_EQ(r.status, kErrorExit) << c.line;
    EXPECT_EQ(r.err, c.line);
    EXPECT_EQ(r.out, "");
  }
}

TEST(AllocationMessage, LongNamesStayOnOneLine) {
  const std::string name(5000, 'n');
  const vrim_test::ChildResult r = vrim_test::RunInChild([&] {
    SetRunStage("reading", name.c_str());
    AllocationError("buffer", "CreateData()");
  });
  EXPECT_EQ(r.status, kErrorExit);
  // On empty output find gives npos and size() - 1 wraps to the same value, so the newline check
  // below would pass without this guard.
  ASSERT_FALSE(r.err.empty());
  EXPECT_EQ(r.err.find('\n'), r.err.size() - 1);
  // rfind from position 0 can match only at the start, so this tests the prefix and leaves open
  // how much of the 5000-letter name is printed.
  EXPECT_EQ(
      r.err.rfind("* Allocation Error :\"buffer\", function \"CreateData()\" while reading \"n", 0),
      0u);
}

}  // namespace
}  // namespace vrim
