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
};

// Fills rows with the columns of ma (first and second as for the text view), recomputed with
// core. The rows' storage is kept from call to call.
void CollectColumns(const uint8_t* first, const uint8_t* second, const MA* ma, AlignCore& core,
                    AlignedRows& rows);

// Reverse-complements a row of letters in place ('-' stays '-', case is kept).
void ReverseComplementRow(std::string& row);

}  // namespace vrim
