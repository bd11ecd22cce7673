// An SVG dot plot of the result list: the first file along x, the second along y.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

#include "assembly/ma.h"
#include "sequence/run_context.h"

namespace vrim {

// Writes the plot of the first -O (gp_nbO) MAs of head to out, over run's records, but for
// those shorter than --dotplot-min-length. Each MA
// is one segment ("M x y L x y") of the path of its strand (class "fwd" or "rev").
void WriteDotplot(FILE* out, const MA* head, const RunContext& run);

// Tick step along an axis of total letters: 1, 2 or 5 times a power of ten, at most about
// ten ticks. Label of a tick position in bp, kb or Mb after the step's size.
int64_t TickStep(int64_t total);

// name shortened to room letters (at least 8) for a label: its start, "...", and its last
// '|' field (an accession) whole when two letters of the start still fit, else its end.
std::string ShortName(const std::string& name, size_t room);
std::string TickLabel(int64_t pos, int64_t step);

}  // namespace vrim
