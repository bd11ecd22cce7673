// Failed writes of the results: the run ends with the error form naming the output and exit
// status 1, and the reports that follow the results are not printed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "child_run.h"

namespace {

struct VrimRun {
  int status = -1;
  std::string err;
};

// Runs the vrim binary from the fixture folder with its standard output on out_fd.
VrimRun RunVrim(std::vector<std::string> args, int out_fd) {
  char err_name[] = "/tmp/vrim_robust_err_XXXXXX";
  int err_fd = mkstemp(err_name);
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(VRIM_TEST_DATA) != 0) _exit(99);
    dup2(out_fd, 1);
    dup2(err_fd, 2);
    std::vector<char*> argv;
    static char name[] = "vrim";
    argv.push_back(name);
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(VRIM_BINARY, argv.data());
    _exit(98);
  }
  int ws = 0;
  waitpid(pid, &ws, 0);
  VrimRun r;
  r.status = WIFEXITED(ws) ? WEXITSTATUS(ws) : 128 + WTERMSIG(ws);
  lseek(err_fd, 0, SEEK_SET);
  r.err = vrim_test::SlurpFd(err_fd);
  close(err_fd);
  unlink(err_name);
  return r;
}

// The error line closes standard error: no file summary or statistics report after it.
void ExpectWriteError(const VrimRun& r, const std::string& message) {
  EXPECT_EQ(r.status, 1);
  const std::string line = message + " \n";
  ASSERT_GE(r.err.size(), line.size()) << r.err;
  EXPECT_EQ(r.err.substr(r.err.size() - line.size()), line) << r.err;
  EXPECT_EQ(r.err.find("DNA file"), std::string::npos);
  EXPECT_EQ(r.err.find("Statistical parameters"), std::string::npos);
}

TEST(ResultStreamFailure, OutputFileOnFullDevice) {
  int null_fd = open("/dev/null", O_WRONLY);
  VrimRun r = RunVrim({"lambda_virus.fa", "-o", "/dev/full"}, null_fd);
  close(null_fd);
  ExpectWriteError(r,
                   "* Error : \"cannot write the results to /dev/full : No space left on device\"");
}

TEST(ResultStreamFailure, StandardOutputOnFullDevice) {
  int full_fd = open("/dev/full", O_WRONLY);
  VrimRun r = RunVrim({"lambda_virus.fa"}, full_fd);
  close(full_fd);
  ExpectWriteError(
      r, "* Error : \"cannot write the results to standard output : No space left on device\"");
}

// A reader that went away ends the run quietly by SIGPIPE, as a pipeline expects.
TEST(ResultStreamFailure, StandardOutputOnClosedPipe) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  close(fds[0]);  // nobody reads: every write fails with a broken pipe
  VrimRun r = RunVrim({"lambda_virus.fa"}, fds[1]);
  close(fds[1]);
  EXPECT_EQ(r.status, 128 + SIGPIPE);
  EXPECT_EQ(r.err.find("Error"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("DNA file"), std::string::npos) << r.err;
}

TEST(ResultStreamFailure, CompletedRunStillPrintsReports) {
  int null_fd = open("/dev/null", O_WRONLY);
  VrimRun r = RunVrim({"lambda_virus.fa", "-o", "/dev/null"}, null_fd);
  close(null_fd);
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.err.find("DNA file : \"lambda_virus.fa\""), std::string::npos) << r.err;
}

}  // namespace
