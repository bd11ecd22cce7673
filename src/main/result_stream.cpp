#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "base/messages.h"
#include "main/process_setup.h"
#include "main/result_file.h"
#include "main/run_state.h"

namespace vrim {

void CloseResultStream(FILE* gp_output, const std::string& name, int write_errno) {
  FILE* out = gp_output ? gp_output : stdout;
  errno = 0;
  bool failed = std::fflush(out) != 0 || std::ferror(out) != 0;
  int err = write_errno != 0 ? write_errno : errno;
  if (!failed && gp_output) {
    failed = std::fclose(gp_output) != 0;
    err = errno;
  }
  if (!failed) {
    if (CommitResultFile()) return;
    err = errno;
  }
  // The reader went away: the run ends quietly, by the signal, as the peers' pipelines do.
  if (err == EPIPE) EndByClosedPipe();
  std::string text = "* Error : \"cannot write the results to " + name;
  if (err != 0) text += std::string(" : ") + std::strerror(err);
  text += "\"";
  FatalMessage(text.c_str());
}

}  // namespace vrim
