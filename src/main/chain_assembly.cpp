#include "main/chain_assembly.h"

#include <time.h>

#include <utility>

#include "assembly/assemble.h"
#include "assembly/ma.h"
#include "main/worker_pool.h"

namespace vrim {

namespace {

// Chains per batch: large enough that handing a batch over costs little beside its work,
// small enough that the workers share the chains of one flush.
constexpr size_t kBatchChains = 512;

enum BatchState : int { kWaiting, kRunning, kDone };

int64_t ThreadTicks() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<int64_t>(t.tv_sec) * 1000000 + t.tv_nsec / 1000;
}

// The aligners' work buffers of the calling thread, kept for the thread's life.
AssemblyState& ThreadAssemblyState() {
  thread_local AssemblyState state;
  thread_local bool ready = false;
  if (!ready) {
    initialise_aligment(1023, state);
    ready = true;
  }
  return state;
}

void AddWorkCounters(StrandCounters& to, const StrandCounters& from) {
  to.nb_keys_removed += from.nb_keys_removed;
  to.nb_single_hit += from.nb_single_hit;
  to.nb_single_hit_tests += from.nb_single_hit_tests;
  to.nb_single_hit_exts += from.nb_single_hit_exts;
  to.nb_chains_built += from.nb_chains_built;
  to.nb_align_detected += from.nb_align_detected;
  to.nb_grouping_tests += from.nb_grouping_tests;
  to.nb_align_postpros += from.nb_align_postpros;
  to.nb_align_linked += from.nb_align_linked;
}

bool SameSource(const ChainSource& a, const ChainSource& b) {
  return a.first == b.first && a.first_len == b.first_len && a.second == b.second &&
         a.second_len == b.second_len && a.scan.first_offset == b.scan.first_offset &&
         a.scan.chunk2_index == b.scan.chunk2_index;
}

}  // namespace

// Chains handed over together, or (no chains) the strand's own messages written while
// chains were in flight.
struct ChainBatch {
  bool messages_only = false;
  ChainSource source;
  ScoreThresholds limits;  // the thresholds at hand-over; TUcount counts this batch's scores
  std::vector<TupleList> chains;
  int64_t tuples = 0;  // the most scores the batch can count: tuples + 1 per chain
  // Results.
  MA* head = nullptr;
  MA* tail = nullptr;
  StrandCounters counters;
  int64_t worker_ticks = 0;
  MessageSink sink{false};
  std::atomic<int> state{kWaiting};
};

ChainAssembler::ChainAssembler(const AssemblyStrand& strand, MessageSink* sink, WorkerPool* pool)
    : strand_(strand),
      sink_(sink),
      pool_(pool),
      max_in_flight_(static_cast<size_t>(8 * (pool ? pool->Size() : 0) + 8)) {}

ChainAssembler::~ChainAssembler() {
  Finish();
}

bool ChainAssembler::MayGoAhead(int64_t tuples) const {
  const ScoreThresholds& l = *strand_.limits;
  const int64_t most = tuples_in_flight_ + tuples;
  for (int i = 0; i < 32; ++i) {
    const int64_t top = i == 0 ? 0 : (int64_t{1} << i) - 1;
    if (top > l.ungapped_threshold && l.TUcount[i] + most > strand_.run->opt->gp_nbO) return false;
  }
  return true;
}

void ChainAssembler::Take(TupleList* chain, const uint8_t* first, int32_t first_len,
                          const uint8_t* second, int32_t second_len) {
  int64_t n = 1;
  for (const Tuple* t = chain->tuples; t; t = t->next) ++n;
  if (!MayGoAhead(n)) {
    // A commit in flight might raise the threshold: the one-thread order from here.
    Drain();
    Assemble(chain, first, first_len, second, second_len, strand_);
    return;
  }
  ChainSource src;
  src.first = first;
  src.first_len = first_len;
  src.second = second;
  src.second_len = second_len;
  const ScanState& s = *strand_.scan;
  src.scan.first_seq = s.first_seq;
  src.scan.first_size = s.first_size;
  src.scan.reverse = s.reverse;
  src.scan.first_offset = s.first_offset;
  src.scan.chunk1_index = s.chunk1_index;
  src.scan.chunk2_index = s.chunk2_index;
  src.scan.scan_pos = s.scan_pos;
  if (gathering_ &&
      (!SameSource(gathering_->source, src) || gathering_->chains.size() >= kBatchChains))
    Submit();
  if (!gathering_) {
    auto b = std::make_shared<ChainBatch>();
    b->source = src;
    b->limits.ungapped_threshold = strand_.limits->ungapped_threshold;
    b->limits.gapped_threshold = strand_.limits->gapped_threshold;
    b->chains.reserve(kBatchChains);
    ChainBatch* raw = b.get();
    b->sink.on_fatal = [this, raw] {
      std::lock_guard<std::mutex> lock(mutex_);
      raw->state = kDone;
      done_.notify_all();
    };
    gathering_ = b;
    in_flight_.push_back(std::move(b));
    while (in_flight_.size() > max_in_flight_) CommitFront(true);
  }
  gathering_->chains.push_back(TupleList{nullptr, chain->tuples});
  chain->tuples = nullptr;
  gathering_->tuples += n;
  tuples_in_flight_ += n;
}

void ChainAssembler::Submit() {
  if (gathering_) {
    std::shared_ptr<ChainBatch> b = std::move(gathering_);
    gathering_.reset();
    if (pool_) {
      pool_->Submit([this, b] {
        int expected = kWaiting;
        if (b->state.compare_exchange_strong(expected, kRunning)) Run(*b, true);
      });
    }
  }
  CommitDone();
}

void ChainAssembler::Defer() {
  Submit();
  if (in_flight_.empty()) {
    tl_message_sink = sink_;
    return;
  }
  if (!in_flight_.back()->messages_only) {
    auto m = std::make_shared<ChainBatch>();
    m->messages_only = true;
    m->state = kDone;
    // An error of the strand while chains are in flight: they come first.
    m->sink.on_fatal = [this] { Drain(); };
    in_flight_.push_back(std::move(m));
  }
  tl_message_sink = &in_flight_.back()->sink;
}

void ChainAssembler::Run(ChainBatch& b, bool on_worker) {
  const int64_t start = on_worker ? ThreadTicks() : 0;
  AssemblyState& work = ThreadAssemblyState();
  work.list_MA_head = work.list_MA_tail = nullptr;
  const AssemblyStrand view{strand_.run, &b.source.scan, &b.limits, &work, &b.counters};
  MessageSink* saved = tl_message_sink;
  tl_message_sink = &b.sink;
  const ChainSource& s = b.source;
  for (TupleList& chain : b.chains)
    Assemble(&chain, s.first, s.first_len, s.second, s.second_len, view);
  tl_message_sink = saved;
  b.head = work.list_MA_head;
  b.tail = work.list_MA_tail;
  work.list_MA_head = work.list_MA_tail = nullptr;
  if (on_worker) b.worker_ticks = ThreadTicks() - start;
  std::lock_guard<std::mutex> lock(mutex_);
  b.state = kDone;
  done_.notify_all();
}

void ChainAssembler::CommitFront(bool wait) {
  std::shared_ptr<ChainBatch> b = in_flight_.front();
  if (!wait && b->state.load() != kDone) return;
  if (b == gathering_) gathering_.reset();
  int expected = kWaiting;
  if (b->state.compare_exchange_strong(expected, kRunning)) {
    Run(*b, false);
  } else {
    std::unique_lock<std::mutex> lock(mutex_);
    done_.wait(lock, [&] { return b->state.load() == kDone; });
  }
  in_flight_.pop_front();
  tuples_in_flight_ -= b->tuples;
  if (tl_message_sink == &b->sink) tl_message_sink = sink_;
  // In chain order: the messages, the MAs, the scores of the -O rule, the counters.
  sink_->Replay(b->sink.Take());
  if (b->messages_only) return;
  AssemblyState& out = *strand_.state;
  if (b->head) {
    if (out.list_MA_head)
      out.list_MA_tail->next = b->head;
    else
      out.list_MA_head = b->head;
    out.list_MA_tail = b->tail;
  }
  for (int i = 0; i < 32; ++i) strand_.limits->TUcount[i] += b->limits.TUcount[i];
  AddWorkCounters(*strand_.counters, b->counters);
  strand_.counters->time_align += b->worker_ticks;
}

void ChainAssembler::CommitDone() {
  while (!in_flight_.empty() && in_flight_.front()->state.load() == kDone) CommitFront(false);
}

void ChainAssembler::Drain() {
  gathering_.reset();
  while (!in_flight_.empty()) CommitFront(true);
  tl_message_sink = sink_;
}

void ChainAssembler::Finish() {
  Drain();
}

}  // namespace vrim
