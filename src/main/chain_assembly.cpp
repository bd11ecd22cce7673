#include "main/chain_assembly.h"

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <utility>

#include "assembly/assemble.h"
#include "assembly/ma.h"
#include "base/clock.h"
#include "main/worker_pool.h"

namespace vrim {

namespace {

// Chains per batch: large enough that handing a batch over costs little beside its work,
// small enough that the workers share the chains of one flush.
constexpr size_t kBatchChains = 512;
// Chains ahead of the one assembled whose first tuple, then its second one, then the letters
// of both are fetched.
constexpr size_t kTupleAhead = 4;
constexpr size_t kSecondAhead = 3;
constexpr size_t kLettersAhead = 2;

enum BatchState : int { kWaiting, kRunning, kDone };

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

bool SameSource(const ChainSource& a, const ChainSource& b) {
  return a.first == b.first && a.first_len == b.first_len && a.second == b.second &&
         a.second_len == b.second_len && a.scan.first_offset == b.scan.first_offset &&
         a.scan.chunk2_index == b.scan.chunk2_index;
}

}  // namespace

// The chains of one target and one source, handed over in a row.
struct ChainSegment {
  ChainTarget* target = nullptr;
  ChainSource source;
  ScoreThresholds limits;  // the thresholds at hand-over; TUcount counts this segment's scores
  size_t end = 0;          // its chains: those of the batch before `end`
  int64_t tuples = 0;      // the most scores the segment can count: tuples + 1 per chain
  int64_t chains = 0;
  // Results.
  MA* head = nullptr;
  MA* tail = nullptr;
  StrandCounters counters;
  MessageSink sink{false};
};

// Chains handed over together, in segments; or (no chains, one segment of the strand's own)
// the strand's own messages written while chains were in flight.
struct ChainBatch {
  bool messages_only = false;
  std::deque<ChainSegment> segments;
  std::vector<TupleList> chains;
  int64_t worker_ticks = 0;
  std::atomic<int> state{kWaiting};
};

ChainAssembler::ChainAssembler(const AssemblyStrand& strand, MessageSink* sink, WorkerPool* pool)
    : strand_(strand),
      scan_(strand.scan),
      sink_(sink),
      pool_(pool),
      max_in_flight_(static_cast<size_t>(8 * (pool ? pool->Size() : 0) + 8)) {
  own_.limits = strand.limits;
  own_.head = &strand.state->list_MA_head;
  own_.tail = &strand.state->list_MA_tail;
  own_.counters = strand.counters;
  own_.sink = sink;
}

ChainAssembler::~ChainAssembler() {
  Finish();
}

void ChainAssembler::SetTarget(ChainTarget* target, const ScanState* scan) {
  target_ = target ? target : &own_;
  target_->headroom_known = false;  // its counts may have changed since it was the target
  scan_ = scan ? scan : strand_.scan;
}

namespace {

// gp_nbO less the fullest count of the score classes that can raise the threshold (those
// from FirstClassAbove on); unlimited when there is none.
int64_t Headroom(const ScoreThresholds& l, int32_t nbO) {
  const int first = FirstClassAbove(l.ungapped_threshold);
  if (first >= 32) return INT64_MAX;
  int32_t fullest = 0;
  for (int i = first; i < 32; ++i) fullest = std::max(fullest, l.TUcount[i]);
  return int64_t{nbO} - fullest;
}

}  // namespace

// Runs once per chain the scan hands over, on the scan's thread: the headroom is made again
// only after a commit, an assembly on this thread or a change of target has changed the
// counts, or when the threshold moved.
bool ChainAssembler::MayGoAhead(ChainTarget& t, int64_t tuples) const {
  const ScoreThresholds& l = *t.limits;
  const int32_t nbO = strand_.run->opt->gp_nbO;
  if (!t.headroom_known || t.headroom_threshold != l.ungapped_threshold) {
    t.headroom = Headroom(l, nbO);
    t.headroom_threshold = l.ungapped_threshold;
    t.headroom_known = true;
  }
  assert(t.headroom == Headroom(l, nbO));
  return t.tuples_in_flight + tuples <= t.headroom;
}

// With nothing in flight: assembled on this thread, straight into the target, with its
// committed thresholds, so that a raise takes effect at once.
void ChainAssembler::AssembleNow(TupleList* chain, const uint8_t* first, int32_t first_len,
                                 const uint8_t* second, int32_t second_len) {
  ChainTarget& t = *target_;
  t.headroom_known = false;  // the assembly counts its scores
  AssemblyState& work = *strand_.state;
  const AssemblyStrand view{strand_.run, scan_, t.limits, &work, t.counters};
  if (t.head == &work.list_MA_head) {
    Assemble(chain, first, first_len, second, second_len, view);
    return;
  }
  MA* const keep_head = work.list_MA_head;
  MA* const keep_tail = work.list_MA_tail;
  work.list_MA_head = *t.head;
  work.list_MA_tail = *t.tail;
  Assemble(chain, first, first_len, second, second_len, view);
  *t.head = work.list_MA_head;
  *t.tail = work.list_MA_tail;
  work.list_MA_head = keep_head;
  work.list_MA_tail = keep_tail;
}

void ChainAssembler::Take(TupleList* chain, int32_t tuples, const uint8_t* first, int32_t first_len,
                          const uint8_t* second, int32_t second_len) {
  // The most scores the chain can count: one per tuple and one more.
  const int64_t n = int64_t{tuples} + 1;
  ChainTarget& target = *target_;
  if (!MayGoAhead(target, n)) {
    // A commit in flight might raise the threshold: the one-thread order from here.
    Finish();
    AssembleNow(chain, first, first_len, second, second_len);
    return;
  }
  ChainSource src{first, first_len, second, second_len, {}};
  static_cast<ScanPlace&>(src.scan) = *scan_;
  if (gathering_ && gathering_->chains.size() >= kBatchChains) Submit();
  if (!gathering_) {
    auto b = std::make_shared<ChainBatch>();
    b->chains.reserve(kBatchChains);
    gathering_ = b;
    in_flight_.push_back(std::move(b));
    while (in_flight_.size() > max_in_flight_) CommitFront(true);
  }
  ChainBatch& b = *gathering_;
  if (b.segments.empty() || b.segments.back().target != &target ||
      !SameSource(b.segments.back().source, src)) {
    ChainSegment& seg = b.segments.emplace_back();
    seg.target = &target;
    seg.source = src;
    seg.limits.ungapped_threshold = target.limits->ungapped_threshold;
    seg.limits.gapped_threshold = target.limits->gapped_threshold;
    ChainBatch* raw = &b;
    seg.sink.on_fatal = [this, raw] {
      std::lock_guard<std::mutex> lock(mutex_);
      raw->state = kDone;
      done_.notify_all();
    };
  }
  ChainSegment& seg = b.segments.back();
  b.chains.push_back(TupleList{nullptr, chain->tuples});
  chain->tuples = nullptr;
  seg.end = b.chains.size();
  seg.tuples += n;
  ++seg.chains;
  target.tuples_in_flight += n;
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
    ChainSegment& seg = m->segments.emplace_back();
    seg.target = &own_;
    // An error of the strand while chains are in flight: they come first.
    seg.sink.on_fatal = [this] { Finish(); };
    in_flight_.push_back(std::move(m));
  }
  tl_message_sink = &in_flight_.back()->segments.front().sink;
}

void ChainAssembler::Run(ChainBatch& b, bool on_worker) {
  const int64_t start = on_worker ? ThreadProcessorTicks() : 0;
  AssemblyState& work = ThreadAssemblyState();
  ScopedMessageSink route(tl_message_sink);  // each segment's messages go to its own sink
  size_t next = 0;
  for (ChainSegment& seg : b.segments) {
    work.list_MA_head = work.list_MA_tail = nullptr;
    const AssemblyStrand view{strand_.run, &seg.source.scan, &seg.limits, &work, &seg.counters};
    tl_message_sink = &seg.sink;
    const ChainSource& s = seg.source;
    for (; next < seg.end; ++next) {
      // The chains' tuples were made on the scan's thread, their letters lie at random: the
      // tuples of later chains are fetched, then the letters of the one after this.
      if (next + kTupleAhead < seg.end) __builtin_prefetch(b.chains[next + kTupleAhead].tuples);
      if (next + kSecondAhead < seg.end) {
        const Tuple* t = b.chains[next + kSecondAhead].tuples;
        if (t) __builtin_prefetch(t->next);
      }
      if (next + kLettersAhead < seg.end) {
        const Tuple* t = b.chains[next + kLettersAhead].tuples;
        FetchHeadLetters(t, s.first, s.second, s.scan.first_offset);
        FetchSecondLetters(t, s.first, s.second, s.scan.first_offset);
      }
      Assemble(&b.chains[next], s.first, s.first_len, s.second, s.second_len, view);
    }
    seg.head = work.list_MA_head;
    seg.tail = work.list_MA_tail;
  }
  work.list_MA_head = work.list_MA_tail = nullptr;
  if (on_worker) b.worker_ticks = ThreadProcessorTicks() - start;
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
  const int64_t chains = static_cast<int64_t>(b->chains.size());
  // In chain order, per segment: the messages, the MAs, the scores of the -O rule, the
  // counters. The workers' time goes to the segments by their share of the chains.
  for (ChainSegment& seg : b->segments) {
    ChainTarget& t = *seg.target;
    if (tl_message_sink == &seg.sink) tl_message_sink = t.sink;
    const std::vector<MessageEvent> events = seg.sink.Take();
    if (t.sink) {
      t.sink->Replay(events);
    } else if (!events.empty()) {
      t.wrote = true;
      // An error ends the run: what the segment wrote is written then.
      const bool fatal = std::any_of(events.begin(), events.end(),
                                     [](const MessageEvent& e) { return IsFatal(e.kind); });
      if (fatal) sink_->Replay(events);
    }
    if (b->messages_only) continue;
    t.tuples_in_flight -= seg.tuples;
    if (seg.head) {
      if (*t.head)
        (*t.tail)->next = seg.head;
      else
        *t.head = seg.head;
      *t.tail = seg.tail;
    }
    for (int i = 0; i < 32; ++i) t.limits->TUcount[i] += seg.limits.TUcount[i];
    t.headroom_known = false;
    AddWorkCounters(*t.counters, seg.counters);
    if (chains > 0) t.counters->time_align += b->worker_ticks * seg.chains / chains;
  }
}

void ChainAssembler::CommitDone() {
  while (!in_flight_.empty() && in_flight_.front()->state.load() == kDone) CommitFront(false);
}

void ChainAssembler::Finish() {
  gathering_.reset();
  while (!in_flight_.empty()) CommitFront(true);
}

}  // namespace vrim
