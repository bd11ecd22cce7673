/*
 * Stops a run whose outputs would overwrite its inputs or each other. CheckOutputFiles gathers the
 * input names once and passes them to a check for the dot plot, one for the -o file and one for
 * the saved profile; each returns at once when its output is not asked for. The output pairs are
 * shared out: CheckDotplot compares the plot with -o, and CheckProfile compares the profile with
 * both, which leaves CheckResults only the inputs.
 */
#include "main/output_checks.h"

#include <string>
#include <vector>

#include "main/command_line.h"
#include "main/extensions.h"
#include "main/result_file.h"
#include "main/run_profile.h"

namespace vrim {
namespace {

// The files the run reads: the sequence files, then the --profile file.
std::vector<std::string> Inputs(const Options& opt) {
  // Copies only the gv_nb_files names that were given, not the unused entries of the array.
  std::vector<std::string> inputs(opt.gv_filename, opt.gv_filename + opt.gv_nb_files);
  if (UsingRunProfile(opt)) inputs.push_back(opt.gv_profile_options.load_path);
  return inputs;
}

void CheckAgainstInputs(const Options& opt, const char* option, const std::string& name,
                        const std::vector<std::string>& inputs) {
  // A null result means no clash. The message is a temporary string that lives until the call
  // ends, so its c_str() must not be kept.
  if (const std::string* in = CollidingInput(name, inputs.data(), static_cast<int>(inputs.size())))
    ExtensionError(opt, option, ("would overwrite the input file \"" + *in + "\"").c_str());
}

void CheckDotplot(const Options& opt, const std::vector<std::string>& inputs) {
  const std::string& plot = opt.gp_output_options.dotplot;
  if (plot.empty()) return;
  CheckAgainstInputs(opt, "--dotplot", plot, inputs);
  // This test and the next exclude each other, as one needs a named -o file and the other none.
  // With "--dotplot -" and "-o out.txt" the results leave standard output to the plot; without -o
  // the same plot is refused.
  if (!opt.gv_output_request.empty() && SameDestination(plot, opt.gv_output_request))
    ExtensionError(opt, "--dotplot", "names the -o output file");
  // A run that saves a profile writes neither the results nor the plot.
  if (opt.gv_output_request.empty() && !SavingRunProfile(opt) && SameDestination(plot, "-"))
    ExtensionError(opt, "--dotplot", "names the standard output that the results go to");
}

void CheckResults(const Options& opt, const std::vector<std::string>& inputs) {
  const std::string& name = opt.gv_output_request;
  if (name.empty()) return;
  if (const std::string* in = CollidingInput(name, inputs.data(), static_cast<int>(inputs.size())))
    UsageError(opt, "output file \"", name.c_str(),
               ("\" would overwrite the input file \"" + *in + "\"").c_str());
}

void CheckProfile(const Options& opt, const std::vector<std::string>& inputs) {
  if (!SavingRunProfile(opt)) return;
  const std::string& path = opt.gv_profile_options.save_path;
  CheckAgainstInputs(opt, "--save-profile", path, inputs);
  // A run that saves a profile writes no results: only a named -o file is in its way.
  if (!opt.gv_output_request.empty() && SameDestination(path, opt.gv_output_request))
    ExtensionError(opt, "--save-profile", "names the -o output file");
  const std::string& plot = opt.gp_output_options.dotplot;
  if (!plot.empty() && SameDestination(path, plot))
    ExtensionError(opt, "--save-profile", "names the --dotplot file");
}

}  // namespace

void CheckOutputFiles(const Options& opt) {
  const std::vector<std::string> inputs = Inputs(opt);
  // When several outputs clash, this order decides which error is reported.
  CheckDotplot(opt, inputs);
  CheckResults(opt, inputs);
  CheckProfile(opt, inputs);
}

}  // namespace vrim
