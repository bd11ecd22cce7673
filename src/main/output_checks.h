// The outputs of a run checked, before anything is opened for writing, against every input
// and against each other.
#pragma once
#include "base/options.h"

namespace vrim {

// A usage error naming both files when an output (-o, --dotplot, --save-profile) would
// overwrite an input (the sequence files, the file behind "-", the --profile file) or another
// output, or when two outputs that the run writes would share standard output.
void CheckOutputFiles(const Options& opt);

}  // namespace vrim
