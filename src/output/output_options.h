// What the result stream holds: the classic -d formats, or one of the interchange formats
// that other tools read, and where the dot plot goes.
#pragma once
#include <cstdint>
#include <string>

#include "sequence/input_options.h"
#include "sequence/seqdata.h"

namespace vrim {

// -d: the six classic formats.
enum class DisplayFormat : int32_t {
  kPositions = 0,
  kAlignments = 1,
  kBlastLike = 2,
  kLight = 3,
  kBed = 4,
  kPsl = 5,
};

// --format: formats that other tools read as they read their own.
enum class InterchangeFormat : int32_t {
  kNone = 0,  // the -d format
  kBlast6,    // blastn -outfmt 6
  kBed6,
  kBedpe,
  kPaf,
  kMaf,
};

struct OutputOptions {
  InterchangeFormat format = InterchangeFormat::kNone;
  // Names in the interchange formats: the header's first word, the key of FASTA indexes,
  // BED and PAF tools.
  NameStyle interchange_names = NameStyle::kWord;
  std::string dotplot;  // --dotplot: SVG file written after the results (empty: none)
};

inline OutputOptions gp_output_options;

// Name style of the interchange formats.
inline NameStyle InterchangeNames() {
  return OutputNameStyle(gp_output_options.interchange_names);
}

}  // namespace vrim
