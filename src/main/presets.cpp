#include "main/presets.h"

#include <cstring>

namespace vrim {

namespace {

// Large related genomes (chromosomes, assemblies of one or near species): soft-masked
// repeats out of the seeds and one seed of weight 22, so that the seed hits stay few; the
// extension past the chains carries each alignment through the repeats and the seedless
// stretches. On the benchmark's 10 Mb pair X = 100 covers as much as 150 (99.98%) for two
// thirds of the extension's cost; 70 leaves 99.94%.
const char* const kGenome[] = {"-l", "-p", "####-#@-##@###", "--extend-xdrop", "100", nullptr};

}  // namespace

const Preset kPresets[] = {
    {"genome", "large genomes: -l -p ####-#@-##@### --extend-xdrop 100", kGenome},
    {nullptr, nullptr, nullptr},
};

const Preset* FindPreset(const char* name) {
  for (const Preset* p = kPresets; p->name; ++p)
    if (std::strcmp(p->name, name) == 0) return p;
  return nullptr;
}

const char* PresetNameOnCommandLine(int argc, char** argv) {
  const char* name = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--preset") == 0 && i + 1 < argc)
      name = argv[++i];
    else if (std::strncmp(argv[i], "--preset=", 9) == 0)
      name = argv[i] + 9;
  }
  return name;
}

}  // namespace vrim
