// The output driver and the writers of the result list.
#pragma once
#include <cstdint>
#include <cstdio>

#include "assembly/ma.h"

namespace vrim {

// -d, and the -o stream (null: standard output).
inline int32_t gp_display = 1;
inline FILE* gp_output = nullptr;
// errno of the first failed write of the results (0: none); writing stops there.
inline int gv_result_write_errno = 0;

struct MaFigures;

// What the writers of one list share: the first-file chunk of the last track line.
struct OutputState {
  int32_t last_track = -1;
};

// One output format: an optional header line and the writer of one MA.
struct FormatWriter {
  void (*header)(FILE* out);
  void (*ma)(FILE* out, const MaFigures& f, OutputState& state);
};

void display_MA_list(MA* head);
int32_t count_lowercase(const uint8_t* text, int32_t start, int32_t count);
int32_t count_N(const uint8_t* text, int32_t start, int32_t count);

}  // namespace vrim
