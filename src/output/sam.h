// SAM: the first file's records are the references, the second file's the queries.
#pragma once
#include "output/display.h"

namespace vrim {

// @HD, one @SQ per first-file record and @PG; chooses the primary record of each query
// (the first by RanksBefore, with the written scores, among head..end) into state.primary.
void HeaderSam(FILE* out, const MA* head, const MA* end, const RunContext& run, OutputState& state);

// One record: the query's strand in the flag, the primary with the whole query and soft
// clips, the others supplementary (flag 2048) with hard clips and the aligned letters only;
// CIGAR of =, X, I and D along the reference's forward strand; NM, AS (the score of the columns
// written) and the E-value (ZE).
void WriteSam(FILE* out, const MaFigures& f, OutputState& state);

}  // namespace vrim
