// Presets: named bundles of options, kept as the arguments they stand for. They are read
// before the command line, so that an option given there overrides a preset's value.
#pragma once

namespace vrim {

struct Preset {
  const char* name;
  const char* what;         // one line for the usage block and the README
  const char* const* args;  // the options it stands for, ending at a null entry
};

// The table, ending at a null name.
extern const Preset kPresets[];

// The preset of that name, or none.
const Preset* FindPreset(const char* name);

// The name the command line gives with --preset NAME or --preset=NAME (the last one wins),
// or none.
const char* PresetNameOnCommandLine(int argc, char** argv);

}  // namespace vrim
