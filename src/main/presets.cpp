#include "main/presets.h"

#include <cstring>

namespace vrim {

namespace {

// Large related genomes (chromosomes, assemblies of one or near species). Soft-masked
// repeats stay out of the seeds, and one seed of weight 24 keeps the random seed hits few
// (they grow with the product of the genomes' lengths, the true ones with their length);
// the extension past the chains carries each alignment through the repeats and the
// seedless stretches, which is what finds them: on the benchmark's 10 Mb pair X = 100
// covers as much as 150 (99.98%) for two thirds of the cost, 70 leaves 99.94%. With several
// chromosomes the second file is scanned once against all of them.
const char* const kGenome[] = {
    "-l", "-p", "###-#@-##@##-###", "--extend-xdrop", "100", "--shared-index", "on", nullptr};

}  // namespace

const Preset kPresets[] = {
    {"genome", "-l -p ###-#@-##@##-### --extend-xdrop 100 --shared-index on", kGenome},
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
