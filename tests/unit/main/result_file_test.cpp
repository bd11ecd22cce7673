// Which output names end at the same file: the checks that keep one output from replacing an
// input or another output.
#include "main/result_file.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "base/messages.h"
#include "child_run.h"

namespace {

// Checks on real files in throwaway folders when two output names count as one destination, and
// that a run's outputs are committed all together or not at all. The name tests share this
// fixture's folder, which holds one file reachable by its path, a symbolic link and a hard link.
// The commit tests build their own folders, open, fill and close each output slot in a child
// process, break one slot just before the commit, and then compare file contents and folder
// listings from the parent.
class ResultFileNames : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not a
    // string literal.
    char pattern[] = "/tmp/vrim_names_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    existing_ = dir_ + "/in.fa";
    std::FILE* f = std::fopen(existing_.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs(">a\nACGT\n", f);
    std::fclose(f);
    ASSERT_EQ(symlink(existing_.c_str(), (dir_ + "/soft").c_str()), 0);
    // A hard link has a path of its own that resolves to nothing else, so comparing resolved paths
    // would miss it; only the file's identity (device and inode) shows the match.
    ASSERT_EQ(link(existing_.c_str(), (dir_ + "/hard").c_str()), 0);
  }
  void TearDown() override {
    // rmdir takes only an empty folder, so each entry made in SetUp goes first. The tests only ask
    // about new.svg and new.txt and create neither.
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
  // The "-" entry comes first, so the search has to pass over it and still reach the real file
  // behind it.
  const std::string inputs[] = {"-", existing_};
  for (const std::string& name : {existing_, dir_ + "/soft", dir_ + "/hard"}) {
    const std::string* in = vrim::CollidingInput(name, inputs, 2);
    ASSERT_NE(in, nullptr) << name;
    EXPECT_EQ(*in, existing_);
  }
  EXPECT_EQ(vrim::CollidingInput(dir_ + "/new.svg", inputs, 2), nullptr);
}

// A file that cannot be opened reads as "(none)", which lets a case state absence in the same
// column as contents.
std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return "(none)";
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Names starting with a dot are kept, so a leftover temporary shows up in the comparison.
std::set<std::string> Names(const std::string& dir) {
  std::set<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d))
      if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.insert(e->d_name);
    closedir(d);
  }
  return names;
}

// The three outputs of a run written and committed together; the temporary file of one of
// them (sabotaged) removed just before the commit, so that its rename fails after the renames
// before it succeeded.
struct CommitCase {
  int sabotaged;       // slot whose temporary goes (-1: none)
  bool results_exist;  // the results file was there before the run
  const char* results_after;
  const char* plot_after;
  const char* profile_after;
  const char* commit;  // what the commit returned
};

TEST(ResultFileCommit, AllOrNothing) {
  const char* const kNames[] = {"res.txt", "plot.svg", "run.prof"};
  // Slots commit in index order. With slot 1 sabotaged, res.txt has already been replaced when
  // plot.svg fails, so it must return to "old 0". In the last case res.txt did not exist before,
  // so undoing means removing it: "(none)".
  const CommitCase cases[] = {
      {-1, true, "new 0", "new 1", "new 2", "ok"},
      {-1, false, "new 0", "new 1", "new 2", "ok"},
      {0, true, "old 0", "old 1", "old 2", "failed 0"},
      {1, true, "old 0", "old 1", "old 2", "failed 1"},
      {2, true, "old 0", "old 1", "old 2", "failed 2"},
      {2, false, "(none)", "old 1", "old 2", "failed 2"},
  };
  for (const CommitCase& c : cases) {
    char pattern[] = "/tmp/vrim_commit_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string dir = pattern;
    for (int i = 0; i < 3; ++i) {
      if (i == 0 && !c.results_exist) continue;
      std::ofstream(dir + "/" + kNames[i]) << "old " << i;
    }
    const std::set<std::string> before = Names(dir);
    // A child per case keeps the slots' state out of the next case; exit codes 3 and 4 tell a
    // failed open from a failed close.
    const vrim_test::ChildResult r = vrim_test::RunInChild([&] {
      for (int i = 0; i < 3; ++i) {
        const auto slot = static_cast<vrim::OutputSlot>(i);
        std::FILE* out = vrim::OpenOutputFile(slot, dir + "/" + kNames[i]);
        if (out == nullptr) std::_Exit(3);
        std::fprintf(out, "new %d", i);
        if (!vrim::CloseOutputFile(slot, out)) std::_Exit(4);
      }
      if (c.sabotaged >= 0) {
        // For slot 1 the prefix is ".plot.svg."; the leading dot keeps plot.svg itself from
        // matching.
        const std::string prefix = std::string(".") + kNames[c.sabotaged] + ".";
        for (const std::string& name : Names(dir))
          if (name.rfind(prefix, 0) == 0) unlink((dir + "/" + name).c_str());
      }
      vrim::OutputSlot failed = vrim::OutputSlot::kResults;
      if (vrim::CommitOutputFiles(failed))
        std::printf("ok");
      else
        std::printf("failed %d", static_cast<int>(failed));
      // As at the exit: the temporaries left go.
      vrim::RunExitCleanup();
    });
    const std::string what = std::string("sabotaged ") + std::to_string(c.sabotaged) +
                             (c.results_exist ? ", results there before" : ", no results before");
    EXPECT_EQ(r.status, 0) << what;
    EXPECT_EQ(r.out, c.commit) << what;
    EXPECT_EQ(Slurp(dir + "/res.txt"), c.results_after) << what;
    EXPECT_EQ(Slurp(dir + "/plot.svg"), c.plot_after) << what;
    EXPECT_EQ(Slurp(dir + "/run.prof"), c.profile_after) << what;
    // Only res.txt can be new to the folder, as the other two are written before every case.
    std::set<std::string> expected = before;
    if (std::string(c.results_after) != "(none)") expected.insert("res.txt");
    EXPECT_EQ(Names(dir), expected) << what;  // nothing left beside the outputs
    for (const std::string& name : Names(dir)) unlink((dir + "/" + name).c_str());
    rmdir(dir.c_str());
  }
}

// True only when the command succeeds, which takes both the privilege and a file system that knows
// the flag.
bool Chattr(const char* flag, const std::string& path) {
  const std::string cmd = std::string("chattr ") + flag + " '" + path + "' 2>/dev/null";
  return std::system(cmd.c_str()) == 0;
}

// In a folder that takes no new entry, the outputs are copied into place at the commit; a
// copy that fails (its target made immutable just before) puts back the one copied before.
TEST(ResultFileCommit, CopiesIntoPlaceAreTakenBackToo) {
  char pattern[] = "/tmp/vrim_commit_XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string dir = pattern;
  // Both targets must exist before the folder is made immutable, since it then takes no new
  // entries; the files in it can still be written.
  std::ofstream(dir + "/res.txt") << "old results";
  std::ofstream(dir + "/plot.svg") << "old plot";
  if (!Chattr("+i", dir)) {
    GTEST_SKIP() << "chattr +i is not available here";
  }
  const vrim_test::ChildResult r = vrim_test::RunInChild([&] {
    const char* const names[] = {"/res.txt", "/plot.svg"};
    for (int i = 0; i < 2; ++i) {
      const auto slot = static_cast<vrim::OutputSlot>(i);
      std::FILE* out = vrim::OpenOutputFile(slot, dir + names[i]);
      if (out == nullptr) std::_Exit(3);
      // "new output 0" has 12 characters against 11 in "old results", so putting the old text back
      // without cutting the length would leave a stray "0" at the end.
      std::fprintf(out, "new output %d", i);
      if (!vrim::CloseOutputFile(slot, out)) std::_Exit(4);
    }
    // Set after both outputs are closed and before the commit, so slot 0 is copied first and slot
    // 1 is the one that fails.
    if (!Chattr("+i", dir + "/plot.svg")) std::_Exit(5);
    vrim::OutputSlot failed = vrim::OutputSlot::kResults;
    if (vrim::CommitOutputFiles(failed))
      std::printf("ok");
    else
      std::printf("failed %d", static_cast<int>(failed));
  });
  // Both flags have to go before the clean-up, because neither an immutable file nor an entry of
  // an immutable folder can be unlinked.
  Chattr("-i", dir + "/plot.svg");
  Chattr("-i", dir);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "failed 1");
  EXPECT_EQ(Slurp(dir + "/res.txt"), "old results");
  EXPECT_EQ(Slurp(dir + "/plot.svg"), "old plot");
  EXPECT_EQ(Names(dir), (std::set<std::string>{"plot.svg", "res.txt"}));
  for (const std::string& name : Names(dir)) unlink((dir + "/" + name).c_str());
  rmdir(dir.c_str());
}

}  // namespace
