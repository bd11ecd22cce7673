// The driver's record of the run: the options, the sequence records, what set-up derives
// from them, the two strand records, the result list and the report figures.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "assembly/ma.h"
#include "base/options.h"
#include "main/strand.h"
#include "post/sort.h"
#include "sequence/run_context.h"
#include "sequence/seqdata.h"

namespace vrim {

struct DriverContext {
  DriverContext();
  ~DriverContext();
  DriverContext(const DriverContext&) = delete;
  DriverContext& operator=(const DriverContext&) = delete;

  Options opt;
  SeqData first_record;
  SeqData second_record;
  // Written by the set-up before the chunk loop; read-only afterwards.
  RunContext run;
  SortRule sort;
  // Dots of one strand's scan of each first-file chunk (all chunks processed).
  std::vector<int32_t> dots;
  // The forward and reverse working records, made once before the first chunk.
  std::unique_ptr<Strand> fwd;
  std::unique_ptr<Strand> rev;
  // The run's result list.
  MA* gv_MA_list_head = nullptr;
  MA* gv_MA_list_tail = nullptr;
  // Wall-clock seconds from the start of the chunk loop to the end of the output.
  int32_t gv_realtime_spent = 0;
};

// Flushes and closes the result stream out (null: standard output); a write error ends the
// run with a message naming the output and the error status, so that a full disk never
// passes for success.
void CloseResultStream(FILE* out, const std::string& name);

}  // namespace vrim
