// What the result stream holds (the records of the options are in base/options.h).
#pragma once

#include "base/options.h"
#include "sequence/input_options.h"

namespace vrim {

// Name style of the interchange formats.
inline NameStyle InterchangeNames(const Options& opt) {
  return OutputNameStyle(opt, opt.gp_output_options.interchange_names);
}

}  // namespace vrim
