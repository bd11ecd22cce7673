// How outputs name their sequences, as the command line chose (--names).
#pragma once

#include "base/options.h"

namespace vrim {

// The name style of a format whose own default is fallback.
inline NameStyle OutputNameStyle(const Options& opt, NameStyle fallback) {
  return opt.gp_input.names.value_or(fallback);
}

}  // namespace vrim
