#include "main/progress.h"

#include <cstdio>
#include <new>

#include "base/alloc.h"
#include "base/messages.h"

namespace vrim {

int32_t ProgressBarWidth(const Options& opt) {
  return opt.gp_reverse == 2 ? 40 : 80;
}

std::vector<int32_t> ComputeDotsTable(const Options& opt, int32_t nbchunks,
                                      const int32_t* chunksize) {
  std::vector<int32_t> table;
  Allocate("dots", "ComputeDotsTable()",
           [&] { table.assign(static_cast<size_t>(nbchunks > 0 ? nbchunks : 0), 0); });
  const int64_t width = ProgressBarWidth(opt);
  int64_t total = 0;
  for (int32_t i = 0; i < nbchunks; ++i) total += chunksize[i];
  int64_t given = 0;
  int64_t cumulated = 0;
  for (int32_t i = 0; i < nbchunks; ++i) {
    cumulated += chunksize[i];
    while (total * given < width * cumulated) {
      ++table[i];
      ++given;
    }
  }
  return table;
}

void ProgressUpdate(int64_t pos, int64_t total, StrandProgress& f) {
  const double p = static_cast<double>(pos);
  const double n = static_cast<double>(total);
  const int32_t bar =
      f.opt->gp_selected_chunk != 0 ? ProgressBarWidth(*f.opt) : (*f.dots)[f.chunk1_index];
  const double width = static_cast<double>(bar);
  while (f.dots_done < bar && width * p > static_cast<double>(f.dots_done) * n) {
    std::fputc('.', stderr);
    gv_progress_pending = 1;
    std::fflush(nullptr);
    ++f.dots_done;
  }
}

}  // namespace vrim
