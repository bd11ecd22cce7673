// `--format "blast6 FIELD..."`: blastn's tabular columns chosen by its -outfmt keywords.
#pragma once
#include <string>
#include <vector>

#include "base/options.h"
#include "output/display.h"

namespace vrim {

// Reads the keywords after "blast6" (blank-separated; "std" stands for the 12 standard
// columns) into fields. Returns false and sets bad to the first unknown keyword, or to ""
// when no keyword is given.
bool ParseBlast6Fields(const std::string& words, std::vector<Blast6Field>& fields,
                       std::string& bad);

// One line with the run's chosen columns.
void WriteBlast6Fields(FILE* out, const MaFigures& f, OutputState& state);

// blastn's coverage percent of covered letters out of total: 100 only when all are
// covered, else rounded and at most 99.
long CoveragePercent(long covered, long total);

}  // namespace vrim
