// The output driver and the writers of the result list.
#pragma once
#include <cstdint>
#include <cstdio>
#include <vector>

#include "assembly/ma.h"
#include "output/align_core.h"
#include "output/columns.h"
#include "output/view.h"
#include "sequence/run_context.h"

namespace vrim {

struct MaFigures;

// What the writers of one list share: the first-file chunk of the last track line, the
// aligner that recomputes the pieces, the block of the text view and the rows of the
// formats that print the alignment whole.
struct OutputState {
  int32_t last_track = -1;
  AlignCore* core = nullptr;
  ViewBlock* view = nullptr;
  AlignedRows rows;
  // SAM: the MAs written as primary records, one per second-file record.
  std::vector<const MA*> primary;
};

// One output format: an optional header (given the list of MAs to be written, and the
// first one not written) and the writer of one MA.
struct FormatWriter {
  void (*header)(FILE* out, const MA* head, const MA* end, const RunContext& run,
                 OutputState& state);
  void (*ma)(FILE* out, const MaFigures& f, OutputState& state);
};

// Writes the result list in the format of run's options to the -o stream (standard output
// when there is none). Returns the errno of the first failed write (writing stops there),
// 0 when every write succeeded.
int display_MA_list(MA* head, const RunContext& run);
int32_t count_lowercase(const uint8_t* text, int32_t start, int32_t count);
int32_t count_N(const uint8_t* text, int32_t start, int32_t count);

}  // namespace vrim
