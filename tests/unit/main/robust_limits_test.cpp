// Runs whose seed key tables cannot fit the machine's memory are refused before the work
// with a clear error, instead of being killed while the tables are filled.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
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

}  // namespace
