// --min-length, --min-identity and --best: the alignments left out of every output.
#pragma once
#include "assembly/ma.h"
#include "sequence/run_context.h"

namespace vrim {

// Whether ma (of score) ranks before other (of other_score) among the alignments of one
// second-file record: the higher score, then the earlier first-file record, the earlier
// start on its forward strand, the forward strand, then the earlier second-file range. It
// depends on the alignments only, not on the list's sort, so a part of the records ranks
// its alignments as the whole run.
bool RanksBefore(const MA& ma, long score, const MA& other, long other_score,
                 const RunContext& run);

// --best ranks by the score the E-value is computed from (ma->score).
// Removes (and frees) from the list head..tail the MAs the run's filter leaves out, keeping
// the order of the others; nothing changes without a filter.
void FilterMAList(MA*& head, MA*& tail, const RunContext& run);

}  // namespace vrim
