// Command-line choices about the inputs and how outputs name their sequences; set once by
// the option handlers, read-only during the run.
#pragma once
#include <optional>

#include "sequence/seqdata.h"

namespace vrim {

struct InputOptions {
  // --names: the style every output uses; unset, each format keeps its own default (the
  // whole header for the six -d formats).
  std::optional<NameStyle> names;
};

inline InputOptions gp_input;

// The name style of a format whose own default is fallback.
inline NameStyle OutputNameStyle(NameStyle fallback) {
  return gp_input.names.value_or(fallback);
}

}  // namespace vrim
