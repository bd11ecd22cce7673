/*
 * Closes the result stream, writes the dot plot and commits the run's output files. A failed step
 * ends the run with a message naming the output and, where errno gives one, the reason. EPIPE on
 * the result stream ends it by signal instead.
 */
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "base/messages.h"
#include "main/process_setup.h"
#include "main/result_file.h"
#include "main/run_state.h"
#include "output/dotplot.h"

namespace vrim {
namespace {

[[noreturn]] void WriteError(const std::string& what, int err) {
  std::string text = "* Error : \"cannot write " + what;
  // An err of 0 adds no reason, as strerror(0) describes no failure.
  if (err != 0) text += std::string(" : ") + std::strerror(err);
  text += "\"";
  FatalMessage(text.c_str());
}

}  // namespace

void CloseResultStream(FILE* gp_output, const std::string& name, int write_errno) {
  FILE* out = gp_output ? gp_output : stdout;
  const bool closed = CloseOutputFile(OutputSlot::kResults, out);
  // The first failed write is nearer the cause, so its errno wins over the one the close leaves.
  const int err = write_errno != 0 ? write_errno : errno;
  if (closed) return;
  // The reader went away: the run ends quietly, by the signal, as the peers' pipelines do.
  if (err == EPIPE) EndByClosedPipe();
  WriteError("the results to " + name, err);
}

void WriteDotplotFile(const std::string& path, const MA* head, const RunContext& run) {
  FILE* out = OpenOutputFile(OutputSlot::kDotplot, path);
  if (out == nullptr) WriteError("the dot plot to " + path, errno);
  WriteDotplot(out, head, run);
  if (!CloseOutputFile(OutputSlot::kDotplot, out)) WriteError("the dot plot to " + path, errno);
}

void CommitRunOutputs(const Options& opt) {
  OutputSlot failed = OutputSlot::kResults;
  if (CommitOutputFiles(failed)) return;
  // Copied at once, since building the message may change errno.
  const int err = errno;
  switch (failed) {
    case OutputSlot::kResults:
      // WriteError does not return, so no case falls into the next.
      WriteError("the results to " + opt.gv_output_name, err);
    case OutputSlot::kDotplot:
      WriteError("the dot plot to " + opt.gp_output_options.dotplot, err);
    case OutputSlot::kProfile:
      FatalMessage(("* Error : \"run profile \\\"" + opt.gv_profile_options.save_path +
                    "\\\" cannot be written (" + std::strerror(err) + ")\"")
                       .c_str());
  }
}

}  // namespace vrim
