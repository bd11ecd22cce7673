// The set-up of the run before the search: the command line, the inputs, the chunk range,
// their size checks, and the statistics the sequences (or a run profile) decide.
#pragma once

#include "main/run_state.h"

namespace vrim {

// The options, the -o file opened, and what the options alone decide (seed layouts, masked
// letters, sensitivity model, probe order).
void ReadCommandLine(DriverContext& d, int argc, char** argv);
// The input files into their records; one file fills the second record, which the first
// shares.
void ReadInputs(DriverContext& d);
// The chunk range [first_chunk, end_chunk) of the first record: the -S chunk or all of them.
void ChooseChunkRange(DriverContext& d);
// Chunks too short for the seeds: an error where nothing else is left to search, a warning
// otherwise.
void CheckSizes(const DriverContext& d);
// The dots, the sort rule, the backgrounds, the score matrix's composition correction and
// the Karlin-Altschul parameters (or all of these from --profile). Returns whether the
// composition correction changed the matrix.
int SetUpStatistics(DriverContext& d);

}  // namespace vrim
