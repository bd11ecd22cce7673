// Inputs and parameters that must end in a result or a clear error, never in a kill or a
// wait: seed key tables larger than the machine's memory, and input files that are pipes.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

struct ShellRun {
  int status = -1;
  std::string err;
};

ShellRun RunShell(const std::string& args) {
  const std::string cmd = std::string("cd '") + VRIM_TEST_DATA + "' && '" + VRIM_BINARY + "' " +
                          args + " 2>&1 >/dev/null";
  ShellRun r;
  FILE* p = popen(cmd.c_str(), "r");
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.err.append(buf, n);
  const int ws = pclose(p);
  r.status = WIFEXITED(ws) ? WEXITSTATUS(ws) : -1;
  return r;
}

TEST(KeyTableMemory, ThirtyBitSeedOnBothStrandsNeedsMoreThanPhysicalMemory) {
  // One 30-bit seed: three 4-byte ints for each of its 2^30 keys, for each of two strands.
  const double need = 2.0 * 3 * 4 * (1 << 30);
  const double have = static_cast<double>(sysconf(_SC_PHYS_PAGES)) * sysconf(_SC_PAGESIZE);
  if (have >= need) GTEST_SKIP() << "this machine holds the tables";
  ShellRun r = RunShell("-p '###############' lambda_virus.fa");
  EXPECT_EQ(r.status, 1);
  char gb[64];
  std::snprintf(gb, sizeof gb, "need %.1f GB, more than the %.1f GB", need / 1e9, have / 1e9);
  EXPECT_EQ(r.err.rfind("* Error : \"the key tables of the seed(s) ", 0), 0u) << r.err;
  EXPECT_NE(r.err.find(gb), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("please change the seed(s) with the -p parameter\" \n"), std::string::npos);
  EXPECT_EQ(r.err.find("DNA file"), std::string::npos) << "refused before reading the files";
}

TEST(KeyTableMemory, OrdinarySeedsRun) {
  ShellRun r = RunShell("-p '##########,###@###' -r 0 lambda_virus.fa");
  EXPECT_EQ(r.status, 0) << r.err;
}

// A named pipe as input: its writer's data are read once, by the reader, with the same
// results as from a regular file (checking it by opening it first would lose the data and
// leave the run waiting for a writer that has gone).
TEST(PipeInput, NamedPipeGivesTheResultsOfTheFile) {
  char dir[] = "/tmp/vrim_fifo_XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string d = dir;
  const std::string bin = std::string("'") + VRIM_BINARY + "'";
  const std::string script = std::string("cd '") + VRIM_TEST_DATA + "' && " + bin +
                             " -d 3 lambda_virus.fa > " + d + "/plain 2>/dev/null && mkfifo " + d +
                             "/pipe && { cat lambda_virus.fa > " + d + "/pipe & } && " +
                             "timeout 60 " + bin + " -d 3 " + d + "/pipe > " + d +
                             "/piped 2>/dev/null && cmp " + d + "/plain " + d + "/piped";
  const int ws = std::system(script.c_str());
  EXPECT_TRUE(WIFEXITED(ws) && WEXITSTATUS(ws) == 0) << script;
  std::system(("rm -rf '" + d + "'").c_str());
}

}  // namespace
