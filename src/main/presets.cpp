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

// Distant homology. Two more seeds of weight 18-20 beside the default pair find the pieces
// of diverged stretches that those miss; the extension past the chains carries each
// alignment across its seedless and indel-rich parts, which joins the fragments the
// default leaves of one homology (most of the pairs it misses). The E-values take the
// ungapped statistics, which cheap gaps outscore: on four random 400 kb pairs, where 0.4
// were due at E <= 0.1, the default gave 7 random alignments there and this preset 1, so
// the dearer gaps keep the random alignments that a deeper search meets out of the results.
// On the planted benchmark: 480 of 480 pairs of 90-65% identity (the default 465), 162 of
// 240 of 65-52% (105), no false alignment.
const char* const kSensitive[] = {"-p",
                                  "###-#@-##@##,###--#-#--#-###,#@#--##--#-##@#,##-#-#@#-##@-##",
                                  "-G",
                                  "-22,-5",
                                  "--extend-xdrop",
                                  "100",
                                  nullptr};

// Close genomes (strains of one species). A scout search with one seed of weight 22 (an
// eighteenth of the default's seed hits on two H. pylori genomes) finds the homologous
// regions; the default seeds are then searched only in boxes around them, so that the
// default's chains and alignment ends are found again there while the random hits of the
// rest of the sequences, most of the default's work, are never met. On those genomes: 0.22 x
// the default's time at one thread, 105 of its 109 alignments of 1 kb or more with the same
// ends within 1% (one seed of weight 20 alone: 0.13 x, 69 of 109).
const char* const kFast[] = {"--scout", "###-#@-##@##-##", nullptr};

}  // namespace

const Preset kPresets[] = {
    {"genome", "-l -p ###-#@-##@##-### --extend-xdrop 100 --shared-index on", kGenome},
    {"sensitive",
     "-p ###-#@-##@##,###--#-#--#-###,#@#--##--#-##@#,##-#-#@#-##@-## -G -22,-5 "
     "--extend-xdrop 100",
     kSensitive},
    {"fast", "--scout ###-#@-##@##-##", kFast},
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
