// The driver's record of the run: the options, the sequence records, what set-up derives
// from them, the two strand records, the result list and the report figures.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "assembly/ma.h"
#include "base/options.h"
#include "main/multi_search.h"
#include "main/progress.h"
#include "main/scout_search.h"
#include "main/strand.h"
#include "main/worker_pool.h"
#include "post/sort.h"
#include "search/second_index.h"
#include "sequence/run_context.h"
#include "sequence/seqdata.h"
#include "stats/profile.h"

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
  // With several threads: the thread of the second strand of a chunk, and the workers that
  // assemble chains; none in a one-thread run.
  std::unique_ptr<WorkerPool> strand_pool;
  // Two strands and no workers: a pool of no threads for the reverse strand's chains, worked
  // by this thread once the forward strand is done.
  std::unique_ptr<WorkerPool> help_pool;
  std::unique_ptr<WorkerPool> chain_pool;
  // The chunk range, and the one-pass search of its chunks per strand (forward, reverse)
  // when the run uses it.
  int32_t first_chunk = 0;
  int32_t end_chunk = 0;
  bool use_multi = false;
  MultiSearchPtr multi[2];
  // Or the record searches with their hits from one index of the second file, and each
  // strand's scanner of the pairs (forward, reverse).
  bool use_second = false;
  std::unique_ptr<SecondIndex> second_index;
  std::unique_ptr<RecordScanner> record_scanner[2];
  // The run's result list.
  MA* gv_MA_list_head = nullptr;
  MA* gv_MA_list_tail = nullptr;
  // Wall-clock seconds from the start of the chunk loop to the end of the output.
  int32_t gv_realtime_spent = 0;
  // The progress line, when the error stream is a terminal.
  TerminalProgress terminal;
  // The run profile taken from --profile, and whether the -O limit raised a chunk's
  // threshold (which, with a profile, couples the records of this run).
  RunProfile profile;
  bool limit_reached = false;
  // --scout in a two-file run: the first phase's options and context (none: one phase).
  std::unique_ptr<ScoutContext> scout;
};

// Flushes and closes the result stream out (null: standard output); a write error
// (write_errno: that of the first failed write of the results, 0 for none) ends the run with
// a message naming the output and the error status, so that a full disk never passes for
// success. A reader gone away ends the run by SIGPIPE.
void CloseResultStream(FILE* out, const std::string& name, int write_errno);

// The dot plot of the result list to the --dotplot file path, committed with the others; a
// file that cannot be written ends the run with an error.
void WriteDotplotFile(const std::string& path, const MA* head, const RunContext& run);

// Once the run succeeded, moves its output files into place together; a failure ends the
// run with the message naming the output.
void CommitRunOutputs(const Options& opt);

}  // namespace vrim
