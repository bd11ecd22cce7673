// Post-processing of a one-pass chunk ahead of its turn. Once the pass is over, the MA list
// of every chunk is known; its post-processing (grouping, extension, filter, sort) reads
// nothing but that list, the chunk's letters and thresholds, so worker threads can do it
// for all chunks at once, with its messages held, and the chunk's turn takes the result.
// Without that, a file of several chromosomes post-processes them one after the other on
// each strand's thread.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "assembly/ma.h"
#include "base/message_sink.h"
#include "base/strand_counters.h"
#include "base/task_claim.h"
#include "search/scan_state.h"

namespace vrim {

struct DriverContext;
struct Strand;

struct PostAhead {
  TaskClaim claim;
  MA* head = nullptr;  // the chunk's list, then the stage's result
  MA* tail = nullptr;
  ScoreThresholds limits;  // the thresholds the stage was run with
  const uint8_t* first_seq = nullptr;
  int32_t first_size = 0;
  StrandCounters counters;  // the stage's counts
  int64_t ticks = 0;        // processor time it took on the other threads
  MessageSink held{false};
  std::vector<MessageEvent> events;  // what the stage wrote
  bool fatal = false;                // it ended with an error
  ~PostAhead();
};

// Queues the stage of the list head..tail (which the job now owns) on the chain workers;
// limits: the chunk's own thresholds.
std::shared_ptr<PostAhead> LaunchPostAhead(const DriverContext& d, MA* head, MA* tail,
                                           const ScoreThresholds& limits, const uint8_t* first_seq,
                                           int32_t first_size);

// The chunk's turn: puts the result in f's list, with its messages, counts and time, and
// returns true; false (the stage not started yet) hands the untouched list to f, whose own
// stage then runs.
bool TakePostAhead(PostAhead& a, Strand& f);

// The chunk is searched again: the job is stopped or waited for, and its result dropped
// (an error it ended with is written, which ends the run).
void DropPostAhead(PostAhead& a);

}  // namespace vrim
