#include "main/multi_search.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <optional>

#include "assembly/assemble.h"
#include "assembly/ma.h"
#include "base/message_sink.h"
#include "base/messages.h"
#include "main/chain_assembly.h"
#include "main/chunk_thresholds.h"
#include "main/post_ahead.h"
#include "main/progress.h"
#include "main/run_state.h"
#include "search/multi_scan.h"
#include "search/pair_scan.h"
#include "seed/multi_index.h"

namespace vrim {

namespace {

// Second-file chunks up to this length have their hits held whole by the default choice.
constexpr int64_t kAutoLongestSecond = 65536;
constexpr int32_t kAutoMinChunks = 4;
// Passes per run (each scans the second file once) and the fewest chunks of one.
constexpr int32_t kPassesPerRun = 16;
// (VRIM_MIN_PASS_CHUNKS: a build for the differential runs, whose cases have few records.)
#ifndef VRIM_MIN_PASS_CHUNKS
#define VRIM_MIN_PASS_CHUNKS 64
#endif
constexpr int32_t kMinPassChunks = VRIM_MIN_PASS_CHUNKS;

// What the pass found for one first-file chunk.
struct ChunkSlot {
  MA* head = nullptr;
  MA* tail = nullptr;
  ScoreThresholds limits;
  StrandCounters counters;
  int32_t start_threshold = 0;
  ChainTarget chains;  // where the worker threads commit its chains
  // The -O counts the pass started the chunk from (the strand's at the pass's start); its
  // own search starts from the counts of the chunks before it, which are known in its turn.
  std::array<int32_t, 32> start_counts{};
  // What the chunk's scan wrote (the -O rule's raises, warnings), each part after the
  // progress position its scan had reached (-1: none yet), written in its turn.
  struct Held {
    int64_t pos;
    std::vector<MessageEvent> events;
  };
  std::vector<Held> held;
  int64_t last_pos = -1;
  // The counts of class x the chunk's scans and chains added in the pass.
  int32_t Added(size_t x) const { return limits.TUcount[x] - start_counts[x]; }
  void Hold(std::vector<MessageEvent> events) {
    if (!events.empty()) held.push_back({last_pos, std::move(events)});
  }
  // Its post-processing done ahead by the worker threads (holding the list), and whether
  // the chunk's turn took the pass's result.
  std::shared_ptr<PostAhead> ahead;
  bool taken = false;
};

// What the pass keeps of every first-file chunk: a few counts. A chunk's ChunkSlot exists
// only while its pair is scanned and after a pair that left more than these counts (chains,
// messages, raised counts), so that a file of a million records costs a few bytes a record.
struct ChunkTally {
  int64_t keys_removed = 0;
  int64_t single_hits = 0;
  int64_t single_hit_tests = 0;
  int32_t last_pos = -1;  // ChunkSlot::last_pos (a position in the second file)
  int32_t slot = -1;      // its ChunkSlot in MultiSearch::kept; -1: none
};

// Keeps what the work in between writes off the error stream, recorded for the chunk's turn.
// The messages of the calling thread are recorded instead of written, so that a strand
// searched at the same time on another thread writes as usual. An error ends the run: what
// the pair wrote is written then, through the sink the thread had before.
class ErrorStreamProbe {
 public:
  ErrorStreamProbe() {
    held_.on_fatal = [this] {
      tl_message_sink = saved_;
      ReplayThrough(saved_, held_.Take());
    };
  }
  ErrorStreamProbe(const ErrorStreamProbe&) = delete;
  ErrorStreamProbe& operator=(const ErrorStreamProbe&) = delete;

  void Begin() {
    saved_ = tl_message_sink;
    tl_message_sink = &held_;
  }
  // What was written since Begin or the last Take, leaving the probe on.
  std::vector<MessageEvent> Take() { return held_.Take(); }
  // What was written since the last Take, and the probe off.
  std::vector<MessageEvent> End() {
    tl_message_sink = saved_;
    return held_.Take();
  }

 private:
  MessageSink held_{false};
  MessageSink* saved_ = nullptr;
};

// The pair being scanned, as the hooks see it.
struct PairContext {
  AssemblyStrand assembly;
  ChainAssembler* chains = nullptr;    // none: each chain is assembled at once
  StrandProgress* progress = nullptr;  // none: the chunk's dots are held back
  ChunkSlot* held = nullptr;           // a chunk other than the live one: its slot
  ErrorStreamProbe* probe = nullptr;   // which records what it writes
};

int AssemblePair(TupleList* chain, int32_t tuples, const uint8_t* first, int32_t first_len,
                 const uint8_t* second, int32_t second_len, void* pair) {
  PairContext& ctx = *static_cast<PairContext*>(pair);
  return TakeOrAssemble(ctx.chains, chain, tuples, first, first_len, second, second_len,
                        ctx.assembly);
}

// The live chunk's dots follow what its chains in flight write.
void LiveProgress(int64_t pos, int64_t total, StrandProgress& progress, ChainAssembler* chains) {
  if (chains) chains->Defer();
  ProgressUpdate(pos, total, progress);
}

void PairProgress(int64_t pos, int64_t total, void* pair) {
  PairContext& ctx = *static_cast<PairContext*>(pair);
  if (ctx.progress) {
    LiveProgress(pos, total, *ctx.progress, ctx.chains);
  } else if (ctx.held) {
    ctx.held->Hold(ctx.probe->Take());
    ctx.held->last_pos = pos;
  }
}

}  // namespace

struct MultiSearch {
  int32_t first = 0;
  int32_t end = 0;
  std::vector<ChunkTally> tally;  // by first-file chunk, from first on
  std::deque<ChunkSlot> kept;     // the slots that exist (stable: the chain targets)
  int32_t spare = -1;             // a slot of kept that no chunk holds, or -1
  // The limits every chunk's slot starts from: the strand's at the pass's start (and, after
  // the first chunk, with the counts expected ahead).
  ScoreThresholds first_limits;
  ScoreThresholds other_limits;
  int32_t start_threshold = 0;
  int64_t final_pos = 0;  // position of the last progress report of a chunk's scan
  int64_t total = 0;

  ~MultiSearch() {
    for (ChunkSlot& s : kept) {
      if (s.ahead) DropPostAhead(*s.ahead);
      FreeMAList(s.head, s.tail);
    }
  }
};

void DeleteMultiSearch(MultiSearch* m) {
  delete m;
}

bool UseMultiSearch(const DriverContext& d, int32_t first, int32_t end) {
  const Options& opt = d.opt;
  if (opt.gp_selected_chunk != 0 || opt.gv_shared_index == 0 || opt.gv_shared_index == 2)
    return false;
  if (opt.gv_nb_files != 2 && d.run.gv_seq1->nbchunks < 2) return false;  // self scans
  // One first-file chunk has no index to share: its own search gives the same results with
  // less memory (no hits held for a whole second-file chunk).
  if (end - first < 2) return false;
  // The pass holds the hits of a whole second-file chunk: up to kPairScanLongest letters
  // (when asked for), kAutoLongestSecond by default.
  const int64_t longest = opt.gv_shared_index == 1 ? kPairScanLongest : kAutoLongestSecond;
  if (opt.gv_shared_index != 1 && end - first < kAutoMinChunks) return false;
  // Chunks too short to be indexed find nothing, but each would hold a slot of the pass:
  // they do not count towards the chunks that make it pay.
  if (opt.gv_shared_index != 1) {
    const SeqData& s1 = *d.run.gv_seq1;
    int32_t indexed = 0;
    for (int32_t c = first; c < end && indexed < kAutoMinChunks; ++c)
      if (s1.chunksize[static_cast<size_t>(c)] >= opt.gp_motif_span_min) ++indexed;
    if (indexed < kAutoMinChunks) return false;
  }
  const SeqData& s2 = *d.run.gv_seq2;
  for (int32_t c = 0; c < s2.nbchunks; ++c)
    if (s2.chunksize[static_cast<size_t>(c)] > longest) return false;
  return true;
}

int32_t PassEnd(const DriverContext& d, int32_t first) {
  const int32_t run = d.end_chunk - d.first_chunk;
  const int32_t share = std::max(kMinPassChunks, (run + kPassesPerRun - 1) / kPassesPerRun);
  // A last share of less than half is the previous pass's.
  if (d.end_chunk - first < share + share / 2) return d.end_chunk;
  return first + share;
}

bool PassCovers(const MultiSearch& m, int32_t c) {
  return c >= m.first && c < m.end;
}

namespace {

// Whether the pass can no longer stand for the chunk's own search: its chains wrote to the
// error stream on the worker threads (what its scan writes is held for its turn).
bool Diverged(const ChunkSlot& slot) {
  return slot.chains.wrote;
}

ChunkTally& TallyOf(MultiSearch& m, int32_t c) {
  return m.tally[static_cast<size_t>(c - m.first)];
}
const ChunkTally& TallyOf(const MultiSearch& m, int32_t c) {
  return m.tally[static_cast<size_t>(c - m.first)];
}

ChunkSlot* FindSlot(MultiSearch& m, int32_t c) {
  const int32_t k = TallyOf(m, c).slot;
  return k < 0 ? nullptr : &m.kept[static_cast<size_t>(k)];
}
const ChunkSlot* FindSlot(const MultiSearch& m, int32_t c) {
  return FindSlot(const_cast<MultiSearch&>(m), c);
}

// Chunk c's slot as the pass started it, with the counts its tally holds.
void StartSlot(const MultiSearch& m, int32_t c, ChunkSlot& slot) {
  const ChunkTally& t = TallyOf(m, c);
  slot.head = slot.tail = nullptr;
  slot.limits = c == m.first ? m.first_limits : m.other_limits;
  slot.start_counts = slot.limits.TUcount;
  slot.start_threshold = m.start_threshold;
  slot.counters = StrandCounters{};
  slot.counters.nb_keys_removed = t.keys_removed;
  slot.counters.nb_single_hit = t.single_hits;
  slot.counters.nb_single_hit_tests = t.single_hit_tests;
  slot.held.clear();
  slot.last_pos = t.last_pos;
  slot.ahead.reset();
  slot.taken = false;
  slot.chains = ChainTarget{};
}

// Whether the slot holds nothing beyond what the tally keeps: no chain, MA, message or count
// of its scans (the hits counted aside).
bool OnlyCounts(const MultiSearch& m, int32_t c, const ChunkSlot& slot) {
  const ScoreThresholds& start = c == m.first ? m.first_limits : m.other_limits;
  const StrandCounters& n = slot.counters;
  return !slot.head && !slot.tail && slot.held.empty() && !slot.ahead && !slot.chains.wrote &&
         slot.chains.tuples_in_flight == 0 && slot.limits.TUcount == start.TUcount &&
         slot.limits.ungapped_threshold == start.ungapped_threshold &&
         slot.limits.gapped_threshold == start.gapped_threshold && n.clock_last == 0 &&
         n.time_preproc == 0 && n.time_hits == 0 && n.time_align == 0 && n.time_postproc == 0 &&
         n.nb_single_hit_exts == 0 && n.nb_chains_built == 0 && n.nb_align_detected == 0 &&
         n.nb_grouping_tests == 0 && n.nb_align_postpros == 0 && n.nb_align_linked == 0 &&
         n.nb_keys_removed == TallyOf(m, c).keys_removed;
}

// The index of the pass's first-file chunks on the strand's letters (chunk first + k is the
// index's chunk k, its letters counted from chunk first's start), and the chunks' slots with
// the state each chunk's own search starts from.
void PrepareSlots(const DriverContext& d, Strand& f, const uint8_t* letters, MultiSearch& m,
                  MultiKeyIndex& index, const ScoreCounts& ahead) {
  const SeqData& s1 = *d.run.gv_seq1;
  const int32_t n = m.end - m.first;
  m.tally.assign(static_cast<size_t>(n), ChunkTally{});
  std::vector<int64_t> keys_removed(static_cast<size_t>(n), 0);
  const int32_t base = s1.chunkstart[static_cast<size_t>(m.first)];
  std::vector<int32_t> starts(static_cast<size_t>(n));
  for (int32_t k = 0; k < n; ++k)
    starts[static_cast<size_t>(k)] = s1.chunkstart[static_cast<size_t>(m.first + k)] - base;
  KeyTables scratch;
  AllocInitKeyTables(scratch);
  StrandCounters& pass = f.counters;
  pass.clock_last = pass.clock.Read();
  BuildMultiKeyIndex(letters + base, n, s1.chunksize.data() + m.first, starts.data(), d.run,
                     scratch, keys_removed, index);
  ChargeTime(pass, pass.time_preproc);
  m.first_limits = f.limits;
  m.other_limits = f.limits;
  for (size_t x = 0; x < ahead.size(); ++x) m.other_limits.TUcount[x] += ahead[x];
  m.start_threshold = f.limits.ungapped_threshold;
  for (int32_t k = 0; k < n; ++k)
    m.tally[static_cast<size_t>(k)].keys_removed = keys_removed[static_cast<size_t>(k)];
}

// One pass of a strand over the second file: the shared pair scan state, and with worker
// threads the assembler that commits the pairs' chains to their chunk's slot in the order
// of the pass (for each chunk the order of its own search).
struct Pass {
  Pass(const DriverContext& d_, Strand& f_, MultiSearch& m_, const uint8_t* letters_)
      : d(d_),
        f(f_),
        m(m_),
        letters(letters_),
        scanner(d_.run, LongestChunk(d_.run.gv_seq1->chunksize.data(), m_.first, m_.end),
                LongestChunk(d_.run.gv_seq2->chunksize.data(), 0, d_.run.gv_seq2->nbchunks),
                f_.counters),
        live_sink(tl_message_sink) {
    pair.reverse = f.scan.reverse;
    hooks.assemble = AssemblePair;
    hooks.progress = PairProgress;
    hooks.strand = &ctx;
    if (d.chain_pool && live_sink) {
      chains.emplace(f.ForAssembly(), live_sink, d.chain_pool.get());
      ctx.chains = &*chains;
      hooks.assembles_here = false;
    }
  }
  ~Pass() { ReleaseTupleLists(pair.tl_head, pair.tl_tail); }

  const DriverContext& d;
  Strand& f;
  MultiSearch& m;
  const uint8_t* letters;
  PairScanner scanner;
  ScanState pair;
  PairContext ctx;
  MessageSink* const live_sink;
  std::optional<ChainAssembler> chains;
  ScanHooks hooks;
  ChunkHits found;
  ErrorStreamProbe probe;

  // Chunk i's slot for its next pair: the one it holds, or a spare one (or a new one)
  // started from its tally.
  ChunkSlot& SlotFor(int32_t i) {
    if (ChunkSlot* held = FindSlot(m, i)) return *held;
    int32_t k = m.spare;
    if (k >= 0) {
      m.spare = -1;
    } else {
      k = static_cast<int32_t>(m.kept.size());
      m.kept.emplace_back();
    }
    TallyOf(m, i).slot = k;
    ChunkSlot& slot = m.kept[static_cast<size_t>(k)];
    StartSlot(m, i, slot);
    if (chains) {
      slot.chains.limits = &slot.limits;
      slot.chains.head = &slot.head;
      slot.chains.tail = &slot.tail;
      slot.chains.counters = &slot.counters;
      slot.chains.sink = i == m.first ? live_sink : nullptr;
    }
    return slot;
  }
  // After a pair of chunk i: a slot left with counts only goes back to the tally.
  void KeepCountsOnly(int32_t i) {
    ChunkTally& t = TallyOf(m, i);
    const ChunkSlot& slot = m.kept[static_cast<size_t>(t.slot)];
    if (m.spare >= 0 || !OnlyCounts(m, i, slot)) return;
    t.single_hits = slot.counters.nb_single_hit;
    t.single_hit_tests = slot.counters.nb_single_hit_tests;
    t.last_pos = static_cast<int32_t>(slot.last_pos);
    m.spare = t.slot;
    t.slot = -1;
  }
};

// The pair (first-file chunk i, second-file chunk c2) from its hits found[k]. A chunk other
// than the live one is scanned with its messages held back: if it writes any, it is searched
// again in its turn.
void ScanOnePair(Pass& ps, int32_t i, int32_t c2, size_t k) {
  const RunContext& run = ps.d.run;
  const SeqData& s1 = *run.gv_seq1;
  const SeqData& s2 = *run.gv_seq2;
  ChunkSlot& slot = ps.SlotFor(i);
  const bool live = i == ps.m.first;
  ScanState& pair = ps.pair;
  pair.first_seq = ps.letters + s1.chunkstart[static_cast<size_t>(i)];
  pair.first_size = s1.chunksize[static_cast<size_t>(i)];
  pair.chunk1_index = i;
  pair.chunk2_index = c2;
  AssemblyState& assembly = ps.f.assembly;
  if (!ps.chains) {
    assembly.list_MA_head = slot.head;
    assembly.list_MA_tail = slot.tail;
  }
  ps.ctx.assembly = {&run, &pair, &slot.limits, &assembly, &slot.counters};
  ps.ctx.progress = live ? &ps.f.progress : nullptr;
  ps.ctx.held = live ? nullptr : &slot;
  ps.ctx.probe = &ps.probe;
  if (ps.chains) {
    ps.chains->SetTarget(&slot.chains, &pair);
    // The live chunk's scan writes after its chains in flight; the others' are probed
    // (nothing of theirs is written through the live sink).
    if (live)
      ps.chains->Defer();
    else
      tl_message_sink = ps.live_sink;
  }
  const ScanStrand view{&run, nullptr, &pair, &slot.limits, &slot.counters};
  const uint8_t* Y = s2.data.data() + s2.chunkstart[static_cast<size_t>(c2)];
  const int32_t LY = s2.chunksize[static_cast<size_t>(c2)];
  const ChunkHits& found = ps.found;
  if (!live) ps.probe.Begin();
  ps.scanner.ScanPair(view, ps.hooks, pair.first_seq, pair.first_size, Y, LY,
                      s2.chunkstart[static_cast<size_t>(c2)], s2.size,
                      found.hits.data() + found.begin[k], found.begin[k + 1] - found.begin[k]);
  if (!live) slot.Hold(ps.probe.End());
  if (!ps.chains) {
    slot.head = assembly.list_MA_head;
    slot.tail = assembly.list_MA_tail;
  }
  ps.KeepCountsOnly(i);
}

constexpr size_t kSlotsAhead = 2;

void FetchTally(const ChunkTally& t) {
  __builtin_prefetch(&t);
  __builtin_prefetch(reinterpret_cast<const char*>(&t) + sizeof(ChunkTally) - 1);
}

// The hits of second-file chunk c2 in every first-file chunk, then the pairs with hits in
// first-file order; a chunk whose pass has diverged is left to its own search.
void ScanSecondChunk(Pass& ps, MultiKeyIndex& index, int32_t c2) {
  const SeqData& s2 = *ps.d.run.gv_seq2;
  const int32_t start = s2.chunkstart[static_cast<size_t>(c2)];
  const int32_t LY = s2.chunksize[static_cast<size_t>(c2)];
  StrandCounters& pass = ps.f.counters;
  GatherChunkHits(index, ps.d.run, s2.data.data() + start, LY, ps.found);
  ChargeTime(pass, pass.time_hits);
  // The index's chunks are the pass's, counted from its first.
  const std::vector<int32_t>& chunks = ps.found.chunks;
  for (size_t k = 0; k < chunks.size(); ++k) {
    // The tallies are read in the order of the chunks with hits, and do not stay in the
    // caches from one second-file chunk to the next: the tally of a later pair is fetched.
    if (k + kSlotsAhead < chunks.size())
      FetchTally(ps.m.tally[static_cast<size_t>(chunks[k + kSlotsAhead])]);
    const int32_t i = ps.m.first + chunks[k];
    const ChunkSlot* held = FindSlot(ps.m, i);
    if (i != ps.m.first && held && Diverged(*held)) continue;
    ScanOnePair(ps, i, c2, k);
  }
  LiveProgress(int64_t{start} + LY, s2.size, ps.f.progress, ps.ctx.chains);
}

// The post-processing of every chunk that the pass may stand for, on the worker threads.
void LaunchPostsAhead(const DriverContext& d, MultiSearch& m, const uint8_t* letters) {
  const SeqData& s1 = *d.run.gv_seq1;
  for (int32_t i = m.first; i < m.end; ++i) {
    ChunkSlot* held = FindSlot(m, i);
    if (!held) continue;
    ChunkSlot& slot = *held;
    if (!slot.head || (i != m.first && Diverged(slot))) continue;
    const ChunkThresholds t = ChunkThresholdsOf(d, i);
    ScoreThresholds limits = slot.limits;
    limits.gapped_threshold = t.gapped;
    slot.ahead = LaunchPostAhead(d, slot.head, slot.tail, limits,
                                 letters + s1.chunkstart[static_cast<size_t>(i)],
                                 s1.chunksize[static_cast<size_t>(i)]);
    slot.head = slot.tail = nullptr;
  }
}

}  // namespace

MultiSearchPtr RunMultiSearch(const DriverContext& d, Strand& f, int32_t first, int32_t end,
                              const ScoreCounts& ahead) {
  const SeqData& s1 = *d.run.gv_seq1;
  const SeqData& s2 = *d.run.gv_seq2;
  MultiSearchPtr m(new MultiSearch);
  m->first = first;
  m->end = end;
  m->total = s2.size;
  m->final_pos = s2.nbchunks ? int64_t{s2.chunkstart.back()} + s2.chunksize.back() : 0;
  const uint8_t* letters = f.scan.reverse ? s1.data_rev.data() : s1.data.data();
  MultiKeyIndex index;
  PrepareSlots(d, f, letters, *m, index, ahead);
  // The first chunk's dots as its own search would draw them when it has no window.
  if (s1.chunksize[static_cast<size_t>(first)] < d.opt.gp_motif_span_min)
    ProgressUpdate(s2.size, s2.size, f.progress);
  MA* const keep_head = f.assembly.list_MA_head;
  MA* const keep_tail = f.assembly.list_MA_tail;
  {
    Pass ps(d, f, *m, letters);
    for (int32_t c2 = 0; c2 < s2.nbchunks; ++c2) ScanSecondChunk(ps, index, c2);
    ChargeTime(f.counters, f.counters.time_hits);
    if (ps.chains) {
      ps.chains->Finish();
      ChargeTime(f.counters, f.counters.time_align);
      tl_message_sink = ps.live_sink;
    }
  }
  f.assembly.list_MA_head = keep_head;
  f.assembly.list_MA_tail = keep_tail;
  if (d.chain_pool) LaunchPostsAhead(d, *m, letters);
  f.counters.clock_last = f.counters.clock.Read();
  return m;
}

namespace {

// The pass started a chunk after its first from the counts at its start (and those expected
// of the chunk before it, in a pass after a refusal), its own search starts from those of
// the chunks before it. Each count the chunk adds to a class that could raise the threshold
// (its top above the start threshold) asks whether the class already holds -O scores; the
// answers agree when both counts are the same, when the class was full from the start with
// both, or when it stays below the limit with both.
bool CountsAgree(const ChunkSlot& slot, const Strand& f, const Options& opt) {
  for (size_t x = 0; x < slot.limits.TUcount.size(); ++x) {
    const int64_t added = slot.Added(x);
    if (added <= 0 || ScoreClassTop(static_cast<int>(x)) <= slot.start_threshold) continue;
    const int64_t pass = slot.start_counts[x];
    const int64_t own = f.limits.TUcount[x];
    const bool full_both = std::min(pass, own) >= opt.gp_nbO;
    const bool full_neither = std::max(pass, own) + added - 1 < opt.gp_nbO;
    if (!(pass == own || full_both || full_neither)) return false;
  }
  return true;
}

}  // namespace

PassTake TakeMultiSearch(MultiSearch& m, Strand& f, int32_t c) {
  // A chunk without a slot is taken from a slot as the pass started it, with its tally.
  ChunkSlot started;
  ChunkSlot* held = FindSlot(m, c);
  if (!held) StartSlot(m, c, started);
  ChunkSlot& slot = held ? *held : started;
  const Options& opt = *f.run->opt;
  const RunContext& run = *f.run;
  const SeqData& s1 = *run.gv_seq1;
  const SeqData& s2 = *run.gv_seq2;
  if (c != m.first) {
    const bool diverged = Diverged(slot) || slot.start_threshold != f.limits.ungapped_threshold;
    if (diverged || !CountsAgree(slot, f, opt)) {
      if (slot.ahead) DropPostAhead(*slot.ahead);
      slot.ahead.reset();
      FreeMAList(slot.head, slot.tail);
      return diverged ? PassTake::kDiverged : PassTake::kCountsDiffer;
    }
    for (size_t x = 0; x < slot.limits.TUcount.size(); ++x) f.limits.TUcount[x] += slot.Added(x);
    f.limits.ungapped_threshold = slot.limits.ungapped_threshold;
    // What its scan wrote, each part after the dots its scan had drawn by then.
    for (ChunkSlot::Held& h : slot.held) {
      if (h.pos >= 0) ProgressUpdate(h.pos, m.total, f.progress);
      ReplayThrough(tl_message_sink, h.events);
    }
    slot.held.clear();
    if (s1.chunksize[static_cast<size_t>(c)] < opt.gp_motif_span_min)
      ProgressUpdate(m.total, m.total, f.progress);
    else
      ProgressUpdate(m.final_pos, m.total, f.progress);
  } else {
    f.limits = slot.limits;
  }
  AddCounters(f.counters, slot.counters);
  // With its post-processing ahead, the list waits in that job for the chunk's post stage.
  f.assembly.list_MA_head = slot.head;
  f.assembly.list_MA_tail = slot.tail;
  slot.head = slot.tail = nullptr;
  slot.taken = true;
  f.scan.chunk2_index = s2.nbchunks;
  f.scan.first_offset = f.scan.first_size;
  f.scan.scan_pos = s2.nbchunks ? s2.chunksize.back() : 0;
  f.counters.clock_last = f.counters.clock.Read();
  return PassTake::kTaken;
}

ScoreCounts CountsAdded(const MultiSearch& m, int32_t c) {
  ScoreCounts added{};
  if (c < m.first || c >= m.end) return added;
  const ChunkSlot* slot = FindSlot(m, c);
  if (!slot) return added;
  for (size_t x = 0; x < added.size(); ++x) added[x] = std::max(0, slot->Added(x));
  return added;
}

bool PassLeavesLittle(const MultiSearch& m, const Strand& f, int32_t c) {
  if (c <= m.first || c >= m.end) return false;
  const ChunkSlot* held = FindSlot(m, c);
  if (!held) return m.start_threshold == f.limits.ungapped_threshold;
  const ChunkSlot& slot = *held;
  if (Diverged(slot) || slot.start_threshold != f.limits.ungapped_threshold) return false;
  return (!slot.head || slot.ahead) && CountsAgree(slot, f, *f.run->opt);
}

bool TakeChunkPostAhead(MultiSearch& m, Strand& f, int32_t c) {
  if (c < m.first || c >= m.end) return false;
  ChunkSlot* held = FindSlot(m, c);
  if (!held) return false;
  ChunkSlot& slot = *held;
  if (!slot.ahead || !slot.taken) return false;
  const std::shared_ptr<PostAhead> a = std::move(slot.ahead);
  return TakePostAhead(*a, f);
}

}  // namespace vrim
