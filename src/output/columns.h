// The columns of an MA's gapped alignment, as the text view finds them, kept as two rows of
// letters ('-' in a gap column) for the formats that print the alignment whole.
#pragma once
#include <cstdint>
#include <string>

#include "assembly/ma.h"
#include "output/align_core.h"

namespace vrim {

struct AlignedRows {
  // Letters of each column in the MA's own orientation: the first row from the text the
  // MA lives in (the reverse complement for a reverse MA), the second from the second text.
  std::string first;
  std::string second;
  // The score of these columns with the run's matrix and gap costs (a run of g gap columns
  // of one row costs open + (g - 1) extend), and the number of such runs.
  long score = 0;
  long gap_openings = 0;
};

// Fills rows with the columns of ma (first and second as for the text view), recomputed with
// core, and their score under run's costs. The rows' storage is kept from call to call.
void CollectColumns(const uint8_t* first, const uint8_t* second, const MA* ma, AlignCore& core,
                    const RunContext& run, AlignedRows& rows);

// Reverse-complements a row of letters in place ('-' stays '-', case is kept).
void ReverseComplementRow(std::string& row);

}  // namespace vrim
