#include "main/extensions.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "main/options.h"

namespace vrim {

// One row per long-only option.
const ExtensionOption kExtensionOptions[] = {
    {nullptr, nullptr, nullptr, nullptr},
};

const ExtensionOption* FindExtension(const char* arg, const char** inline_value) {
  *inline_value = nullptr;
  if (std::strncmp(arg, "--", 2) != 0) return nullptr;
  const char* eq = std::strchr(arg, '=');
  const size_t len = eq ? static_cast<size_t>(eq - arg) : std::strlen(arg);
  for (const ExtensionOption* o = kExtensionOptions; o->name; ++o) {
    if (std::strlen(o->name) == len && std::strncmp(arg, o->name, len) == 0) {
      if (eq) *inline_value = eq + 1;
      return o;
    }
  }
  return nullptr;
}

void ExtensionError(const char* name, const char* reason) {
  UsageError("\"", name, (std::string("\" ") + reason).c_str());
}

void AppendExtensionUsage(std::string& out) {
  if (kExtensionOptions[0].name == nullptr) return;
  out += "  Extensions (long options only):\n";
  for (const ExtensionOption* o = kExtensionOptions; o->name; ++o) {
    std::string left = std::string("      ") + o->name;
    if (o->argument) left += std::string(" ") + o->argument;
    if (left.size() < 28)
      left.resize(28, ' ');
    else
      left += ' ';
    out += left + o->help + "\n";
  }
}

}  // namespace vrim
