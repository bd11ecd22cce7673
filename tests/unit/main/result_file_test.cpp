// Which output names end at the same file: the checks that keep one output from replacing an
// input or another output.
#include "main/result_file.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace {

// Gives each test a fresh directory where one small file can be reached under three names: its
// own, a symbolic link and a hard link.
class ResultFileNames : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/vrim_names_XXXXXX";
    // A failed ASSERT in SetUp makes the framework skip the test body.
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    existing_ = dir_ + "/in.fa";
    std::FILE* f = std::fopen(existing_.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs(">a\nACGT\n", f);
    std::fclose(f);
    ASSERT_EQ(symlink(existing_.c_str(), (dir_ + "/soft").c_str()), 0);
    // A hard link has a path of its own that resolves to no other name, so comparing resolved
    // paths alone would miss it.
    ASSERT_EQ(link(existing_.c_str(), (dir_ + "/hard").c_str()), 0);
  }
  void TearDown() override {
    // The directory must be empty for rmdir. The tests only name new.svg and new.txt and never
    // create them.
    for (const char* name : {"/in.fa", "/soft", "/hard"}) unlink((dir_ + name).c_str());
    rmdir(dir_.c_str());
  }
  std::string dir_;
  std::string existing_;
};

TEST_F(ResultFileNames, SameDestinationByPathLinkOrNewEntry) {
  EXPECT_TRUE(vrim::SameDestination(existing_, dir_ + "/./in.fa"));
  EXPECT_TRUE(vrim::SameDestination(dir_ + "/soft", existing_));
  EXPECT_TRUE(vrim::SameDestination(dir_ + "/hard", existing_));
  // Not there yet: the same directory entry.
  EXPECT_TRUE(vrim::SameDestination(dir_ + "/new.svg",
                                    dir_ + "/../" + dir_.substr(dir_.rfind('/') + 1) + "/new.svg"));
  EXPECT_FALSE(vrim::SameDestination(dir_ + "/new.svg", dir_ + "/new.txt"));
  EXPECT_FALSE(vrim::SameDestination(dir_ + "/new.svg", existing_));
  // A device holds nothing to replace.
  EXPECT_FALSE(vrim::SameDestination("/dev/null", "/dev/null"));
}

TEST_F(ResultFileNames, CollidingInputFindsTheInputBehindAnyName) {
  // "-" comes first, so the search has to get past an entry that names no file here.
  const std::string inputs[] = {"-", existing_};
  for (const std::string& name : {existing_, dir_ + "/soft", dir_ + "/hard"}) {
    const std::string* in = vrim::CollidingInput(name, inputs, 2);
    ASSERT_NE(in, nullptr) << name;
    // Whatever name was asked for, the result is the input as listed, not the link.
    EXPECT_EQ(*in, existing_);
  }
  EXPECT_EQ(vrim::CollidingInput(dir_ + "/new.svg", inputs, 2), nullptr);
}

}  // namespace
