// Writers of the interchange formats: blast6, BED6, BEDPE, PAF, MAF and SAM.
#pragma once
#include "output/display.h"
#include "output/output_options.h"

namespace vrim {

// The writer of format (not kNone) with the run's options.
const FormatWriter& InterchangeWriter(InterchangeFormat format, const Options& opt);

// Names of the MA's records in the interchange formats' style.
const char* InterchangeFirstName(const MaFigures& f);
const char* InterchangeSecondName(const MaFigures& f);

// The MA's columns in the first file's forward orientation (in state's rows): a reverse
// MA's second row is the complement of the second record, read backwards.
AlignedRows& InterchangeForwardRows(const MaFigures& f, OutputState& state);

// --format's names, in the order of InterchangeFormat from kBlast6 on; null-terminated.
extern const char* const kInterchangeNames[];

}  // namespace vrim
