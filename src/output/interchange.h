// Writers of the interchange formats: blast6, BED6, BEDPE, PAF and MAF.
#pragma once
#include "output/display.h"
#include "output/output_options.h"

namespace vrim {

// The writer of format (not kNone).
const FormatWriter& InterchangeWriter(InterchangeFormat format);

// --format's names, in the order of InterchangeFormat from kBlast6 on; null-terminated.
extern const char* const kInterchangeNames[];

}  // namespace vrim
