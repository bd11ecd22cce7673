#include "main/post_ahead.h"

#include <optional>

#include "base/clock.h"
#include "main/post_stage.h"
#include "main/run_state.h"
#include "main/strand.h"
#include "main/worker_pool.h"

namespace vrim {

namespace {

// A worker thread's own work records for the stage, kept from job to job.
struct PostScratch {
  explicit PostScratch(const RunContext& run) : align(run) {}
  GroupState group;
  ExtendState extend;
  TrinucTables tri;
  AlignCore align;
};

PostScratch& ScratchFor(const RunContext& run) {
  thread_local std::optional<PostScratch> scratch;
  if (!scratch) scratch.emplace(run);
  return *scratch;
}

void RunAhead(const DriverContext& d, PostAhead& a) {
  if (!a.claim.Claim()) return;
  const int64_t start = ThreadProcessorTicks();
  ScopedMessageSink route(&a.held);
  PostScratch& s = ScratchFor(d.run);
  AssemblyState list;
  list.list_MA_head = a.head;
  list.list_MA_tail = a.tail;
  const PostParts p{&list,       &s.group,  &s.extend,   &s.tri,      &s.align,
                    &a.counters, &a.limits, a.first_seq, a.first_size};
  const int64_t elsewhere = RunPostStage(d, p, 0);
  a.head = list.list_MA_head;
  a.tail = list.list_MA_tail;
  a.events = a.held.Take();
  a.ticks = ThreadProcessorTicks() - start + elsewhere;
  a.claim.Finish();
}

}  // namespace

PostAhead::~PostAhead() {
  FreeMAList(head, tail);
}

std::shared_ptr<PostAhead> LaunchPostAhead(const DriverContext& d, MA* head, MA* tail,
                                           const ScoreThresholds& limits, const uint8_t* first_seq,
                                           int32_t first_size) {
  auto a = std::make_shared<PostAhead>();
  a->head = head;
  a->tail = tail;
  a->limits = limits;
  a->first_seq = first_seq;
  a->first_size = first_size;
  // An error ends the job where it stands; whoever waits for it writes the error.
  PostAhead* const job = a.get();
  a->held.on_fatal = [job] {
    job->events = job->held.Take();
    job->fatal = true;
    job->claim.Finish();
  };
  a->claim.Reopen();
  d.chain_pool->Submit([a, &d] { RunAhead(d, *a); });
  return a;
}

bool TakePostAhead(PostAhead& a, Strand& f) {
  // Whoever claims the job first does it: a worker (its result is taken, with what it
  // wrote), or, when none has begun, the strand's own stage now, on the list the pass left.
  const bool done_ahead = !a.claim.Claim();
  if (done_ahead) {
    a.claim.Wait();
    ReplayThrough(tl_message_sink, a.events);
    AddWorkCounters(f.counters, a.counters);
    f.counters.time_postproc += a.ticks;
  } else {
    a.claim.Finish();
  }
  f.assembly.list_MA_head = a.head;
  f.assembly.list_MA_tail = a.tail;
  a.head = a.tail = nullptr;
  return done_ahead;
}

void DropPostAhead(PostAhead& a) {
  if (!a.claim.Cancel()) a.claim.Wait();
  if (a.fatal) ReplayThrough(tl_message_sink, a.events);
  FreeMAList(a.head, a.tail);
}

}  // namespace vrim
