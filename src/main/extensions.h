// Long-only options beyond the classic command line: `--name value` or `--name=value`.
#pragma once
#include <string>

#include "base/options.h"

namespace vrim {

struct ExtensionOption {
  const char* name;      // with its leading "--"
  const char* argument;  // placeholder shown in the usage block, nullptr for a flag
  const char* help;      // the rest of its one usage line
  // Reads the value (nullptr for a flag) into its field of opt; a bad value ends the run
  // with ExtensionError.
  void (*apply)(const char* value, Options& opt);
};

// The table, in the order the usage block lists it; ends at a null name.
extern const ExtensionOption kExtensionOptions[];

// Finds the extension that arg names ("--name" or "--name=value"); *inline_value is set to
// the text after '=' or to nullptr.
const ExtensionOption* FindExtension(const char* arg, const char** inline_value);

// "* Error : \" "--name" <reason> \"", the usage text, then the error status.
[[noreturn]] void ExtensionError(const Options& opt, const char* name, const char* reason);

// The block after the usage text: a heading line and one line per option; empty when the
// table is.
void AppendExtensionUsage(std::string& out);

}  // namespace vrim
