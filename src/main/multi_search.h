// The search stage of many first-file chunks in one pass: one index for all of them (per
// strand), one pass over each chunk of the second file, every seed hit handed to the scan
// state of the pair (first-file chunk, second-file chunk) it belongs to. Each pair is
// scanned exactly as the chunk-by-chunk search scans it, so the MA list, the counters and
// the error stream of every first-file chunk come out the same.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "main/strand.h"

namespace vrim {

struct DriverContext;
struct MultiSearch;

// Whether the run searches its first-file chunks [first, end) in one pass: --shared-index,
// or by default when there are many of them; either way when the chunks of the second file
// are short enough for their hits to be held.
bool UseMultiSearch(const DriverContext& d, int32_t first, int32_t end);

// The pass of strand f, prepared by the driver for chunk first: chunk first's messages and
// dots are written as it goes; the others' are held back.
void DeleteMultiSearch(MultiSearch* m);
struct MultiSearchDeleter {
  void operator()(MultiSearch* m) const { DeleteMultiSearch(m); }
};
using MultiSearchPtr = std::unique_ptr<MultiSearch, MultiSearchDeleter>;

// ahead: counts the chunks after the first one are expected to find added by the first
// (none in the first pass; in a pass after a refusal, what the refused chunk added in the pass
// before), so that a class the first chunk fills up is full for them from the start.
using ScoreCounts = std::array<int32_t, 32>;
MultiSearchPtr RunMultiSearch(const DriverContext& d, Strand& f, int32_t first, int32_t end,
                              const ScoreCounts& ahead = {});

// The end of the pass that starts at chunk first: a pass covers a share of the run's chunks
// (at least kMinPassChunks), so that a -O class filling up in one chunk leaves only the rest
// of its pass to search again, at the cost of one more scan of the second file per pass.
int32_t PassEnd(const DriverContext& d, int32_t first);
// Whether chunk c is one of the pass's.
bool PassCovers(const MultiSearch& m, int32_t c);

// The search stage of chunk c on f (prepared by the driver for it) from the pass, with what
// its scan wrote: kTaken. Otherwise the pass cannot stand for it: kCountsDiffer when its -O
// counts could differ from those of its own search (a new pass from c stands for it and the
// chunks after it), kDiverged when its chains wrote on the workers (it is searched by
// itself).
enum class PassTake { kTaken, kCountsDiffer, kDiverged };
PassTake TakeMultiSearch(MultiSearch& m, Strand& f, int32_t c);
// The -O counts chunk c added in the pass.
ScoreCounts CountsAdded(const MultiSearch& m, int32_t c);

// Whether the pass stands for chunk c on f (prepared for it) with little left to do: its
// take succeeds, and its post stage has no MA or was handed to the worker threads.
bool PassLeavesLittle(const MultiSearch& m, const Strand& f, int32_t c);

// The post stage of chunk c on f after its search stage: true when it was done ahead (the
// result is in f's list); false when f's own stage is to run (f's list is then the one to
// post-process).
bool TakeChunkPostAhead(MultiSearch& m, Strand& f, int32_t c);

}  // namespace vrim
