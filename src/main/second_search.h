// The record searches of a run whose first file holds many records against long second-file
// sequences: one index of the second file, built once, from which every record's own search
// takes its seed hits (search/second_index.h). Each record is searched in its turn, as by
// itself, so results, counters and messages are those of the one-record-at-a-time search.
#pragma once
#include <cstdint>

#include "search/scan.h"

namespace vrim {

struct DriverContext;
struct Strand;

// Whether the run's first-file chunks [first, end) take their hits from one index of the
// second file: --shared-index second, or by default when the one-pass search does not apply
// and the records are many (the cost model is in the README's section on many records).
bool UseSecondIndex(const DriverContext& d, int32_t first, int32_t end);

// Whether a first-file record of `length` letters is searched through the index, when the
// run has one: with --shared-index second every record; by default those whose hits against
// the second file cost less than its scan would (see the .cpp).
bool RecordTakesSecondIndex(const Options& opt, int32_t length);

// Builds the index (before the strands start; both read it).
void BuildRunSecondIndex(DriverContext& d);

// The search stage of f's chunk through the index.
void SearchThroughSecondIndex(DriverContext& d, Strand& f, const ScanHooks& hooks);

}  // namespace vrim
