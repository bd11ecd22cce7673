// Assembly of one strand's finished chains on worker threads while its scan goes on. The
// scan hands each chain over as a one-thread run would assemble it; the chains are gathered
// into batches, assembled by the workers (or by the strand's own thread when it would
// otherwise wait), and their results (MAs, counters, the scores of the -O rule, messages)
// are committed to the strand in chain order.
//
// The -O rule couples chains: a commit that raises ungapped_threshold changes what later
// chains and the scan accept. A chain goes to the workers only while no chain in flight can
// raise it: for every score class whose top lies above the threshold, the committed count
// plus the most scores the chains in flight could still add stays within gp_nbO. Otherwise
// everything in flight is committed first and the chain is assembled at once, as in a
// one-thread run.
//
// The chains may go to several targets (the first-file chunks of a one-pass search, each
// with its own MA list, -O counts, counters and messages); each target's chains are
// committed in the order they were handed over, and the bound holds per target.
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "assembly/assemble.h"
#include "assembly/assembly_state.h"
#include "base/message_sink.h"
#include "base/strand_counters.h"
#include "search/scan_state.h"
#include "search/tuple.h"
#include "sequence/run_context.h"

namespace vrim {

class WorkerPool;

// What a batch needs to know of the strand at the time its chains were handed over.
struct ChainSource {
  const uint8_t* first = nullptr;
  int32_t first_len = 0;
  const uint8_t* second = nullptr;
  int32_t second_len = 0;
  ScanState scan;  // its ScanPlace only
};

// Where a first-file chunk's chains are committed.
struct ChainTarget {
  ScoreThresholds* limits = nullptr;
  MA** head = nullptr;  // the MA list the results are appended to
  MA** tail = nullptr;
  StrandCounters* counters = nullptr;
  MessageSink* sink = nullptr;  // none: messages are not written, `wrote` is set instead
  bool wrote = false;
  int64_t tuples_in_flight = 0;  // the most scores its chains in flight can count
  // gp_nbO less the fullest count of the classes above the threshold (unlimited when none
  // is), kept between the commits that change the counts, for the threshold it was made for.
  int64_t headroom = 0;
  int32_t headroom_threshold = 0;
  bool headroom_known = false;
};

struct ChainBatch;

class ChainAssembler {
 public:
  // strand: the strand's own view (its MA list, thresholds, counters); sink: where the
  // strand's messages go.
  ChainAssembler(const AssemblyStrand& strand, MessageSink* sink, WorkerPool* pool);
  ~ChainAssembler();
  ChainAssembler(const ChainAssembler&) = delete;
  ChainAssembler& operator=(const ChainAssembler&) = delete;

  // The chains taken from now on go to target (null: the strand's own) and were found by
  // the scan whose state is scan.
  void SetTarget(ChainTarget* target, const ScanState* scan);
  // Takes the chain's tuples (the chain is left empty) to assemble them in their turn.
  // tuples: the chain's tuples (the scan counted them).
  void Take(TupleList* chain, int32_t tuples, const uint8_t* first, int32_t first_len,
            const uint8_t* second, int32_t second_len);
  // The scan reached a new stretch: the gathered chains go to the workers.
  void Submit();
  // The strand is about to write messages (progress dots): they must follow what the chains
  // in flight write, so until those are committed they go to a sink that waits in line.
  void Defer();
  // Assembles and commits everything still in flight: at the end of the scan, and before a
  // chain or an error that must come after their commits.
  void Finish();

 private:
  bool MayGoAhead(ChainTarget& t, int64_t tuples) const;
  void AssembleNow(TupleList* chain, const uint8_t* first, int32_t first_len, const uint8_t* second,
                   int32_t second_len);
  void CommitFront(bool wait);
  void CommitDone();
  void Run(ChainBatch& b, bool on_worker);

  AssemblyStrand strand_;
  ChainTarget own_;  // the strand's own MA list, thresholds, counters and sink
  ChainTarget* target_ = &own_;
  const ScanState* scan_;
  MessageSink* sink_;  // the strand's sink (null: the error stream at once)
  WorkerPool* pool_;
  // Batches in flight at most: enough that a scan seldom waits for the workers, few enough
  // that the chains held stay a small part of the run's memory.
  size_t max_in_flight_;
  std::shared_ptr<ChainBatch> gathering_;  // the batch still taking chains (also in in_flight_)
  std::deque<std::shared_ptr<ChainBatch>> in_flight_;
  std::mutex mutex_;
  std::condition_variable done_;
};

// The scan's assembly hook: hands the chain to the workers when there are any, else
// assembles it at once on the calling thread.
inline int TakeOrAssemble(ChainAssembler* chains, TupleList* chain, int32_t tuples,
                          const uint8_t* first, int32_t first_len, const uint8_t* second,
                          int32_t second_len, const AssemblyStrand& assembly) {
  if (chains) {
    chains->Take(chain, tuples, first, first_len, second, second_len);
    return 0;
  }
  return Assemble(chain, first, first_len, second, second_len, assembly);
}

}  // namespace vrim
