#include "main/multi_search.h"

#include <cstdio>
#include <cstdlib>
#include <optional>

#include "assembly/assemble.h"
#include "assembly/ma.h"
#include "base/message_sink.h"
#include "base/messages.h"
#include "main/chain_assembly.h"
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

// What the pass found for one first-file chunk.
struct ChunkSlot {
  MA* head = nullptr;
  MA* tail = nullptr;
  ScoreThresholds limits;
  StrandCounters counters;
  int32_t start_threshold = 0;
  // The scan wrote to the error stream (a warning), or the -O rule raised the threshold.
  bool dirty = false;
  ChainTarget chains;  // where the worker threads commit its chains
};

// Detects whether the work in between wrote anything to the error stream, keeping it off the
// stream (a chunk whose scan writes is searched again in its turn). The messages of the
// calling thread are recorded instead of written, so that a strand searched at the same time
// on another thread writes as usual. An error ends the run: what the pair wrote is written
// then, through the sink the thread had before.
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
  // True when something was written since Begin.
  bool End() {
    tl_message_sink = saved_;
    return !held_.Take().empty();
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
};

int AssemblePair(TupleList* chain, const uint8_t* first, int32_t first_len, const uint8_t* second,
                 int32_t second_len, void* pair) {
  PairContext& ctx = *static_cast<PairContext*>(pair);
  return TakeOrAssemble(ctx.chains, chain, first, first_len, second, second_len, ctx.assembly);
}

// The live chunk's dots follow what its chains in flight write.
void LiveProgress(int64_t pos, int64_t total, StrandProgress& progress, ChainAssembler* chains) {
  if (chains) chains->Defer();
  ProgressUpdate(pos, total, progress);
}

void PairProgress(int64_t pos, int64_t total, void* pair) {
  PairContext& ctx = *static_cast<PairContext*>(pair);
  if (ctx.progress) LiveProgress(pos, total, *ctx.progress, ctx.chains);
}

void FreeList(MA*& head, MA*& tail) {
  for (MA* ma = head; ma;) {
    MA* next = ma->next;
    FreeMAWithTuples(ma);
    ma = next;
  }
  head = tail = nullptr;
}

}  // namespace

struct MultiSearch {
  int32_t first = 0;
  int32_t end = 0;
  std::vector<ChunkSlot> slots;  // by first-file chunk
  int64_t final_pos = 0;         // position of the last progress report of a chunk's scan
  int64_t total = 0;

  ~MultiSearch() {
    for (ChunkSlot& s : slots) FreeList(s.head, s.tail);
  }
};

void DeleteMultiSearch(MultiSearch* m) {
  delete m;
}

bool UseMultiSearch(const DriverContext& d, int32_t first, int32_t end) {
  const Options& opt = d.opt;
  if (opt.gp_selected_chunk != 0 || opt.gv_shared_index == 0) return false;
  if (opt.gv_nb_files != 2 && d.run.gv_seq1->nbchunks < 2) return false;  // self scans
  if (opt.gv_shared_index == 1) return true;
  if (end - first < kAutoMinChunks) return false;
  const SeqData& s2 = *d.run.gv_seq2;
  for (int32_t c = 0; c < s2.nbchunks; ++c)
    if (s2.chunksize[static_cast<size_t>(c)] > kAutoLongestSecond) return false;
  return true;
}

MultiSearchPtr RunMultiSearch(const DriverContext& d, Strand& f, int32_t first, int32_t end) {
  const RunContext& run = d.run;
  const Options& opt = d.opt;
  const SeqData& s1 = *run.gv_seq1;
  const SeqData& s2 = *run.gv_seq2;
  MultiSearchPtr m(new MultiSearch);
  m->first = first;
  m->end = end;
  const int32_t nb1 = s1.nbchunks;
  m->slots.resize(static_cast<size_t>(nb1));
  const int32_t reverse = f.scan.reverse;
  const uint8_t* letters = reverse ? s1.data_rev.data() : s1.data.data();

  std::vector<StrandCounters> index_counters(static_cast<size_t>(nb1));
  KeyTables scratch;
  AllocInitKeyTables(scratch);
  StrandCounters& pass = f.counters;
  pass.clock_last = pass.clock.Read();
  MultiKeyIndex index;
  BuildMultiKeyIndex(letters, nb1, s1.chunksize.data(), s1.chunkstart.data(), run, scratch,
                     index_counters, index);
  ChargeTime(pass, pass.time_preproc);
  for (int32_t i = first; i < end; ++i) {
    ChunkSlot& slot = m->slots[static_cast<size_t>(i)];
    slot.limits = f.limits;
    if (i != first) slot.limits.TUcount.fill(0);  // this chunk's own counts
    slot.start_threshold = f.limits.ungapped_threshold;
    slot.counters.nb_keys_removed = index_counters[static_cast<size_t>(i)].nb_keys_removed;
  }

  int64_t longest1 = 0, longest2 = 0;
  for (int32_t i = first; i < end; ++i)
    longest1 = std::max<int64_t>(longest1, s1.chunksize[static_cast<size_t>(i)]);
  for (int32_t c = 0; c < s2.nbchunks; ++c)
    longest2 = std::max<int64_t>(longest2, s2.chunksize[static_cast<size_t>(c)]);
  m->total = s2.size;
  m->final_pos = s2.nbchunks ? int64_t{s2.chunkstart.back()} + s2.chunksize.back() : 0;

  // The first chunk's dots as its own search would draw them when it has no window.
  if (s1.chunksize[static_cast<size_t>(first)] < opt.gp_motif_span_min)
    ProgressUpdate(s2.size, s2.size, f.progress);

  PairScanner scanner(run, longest1, longest2);
  ScanState pair;
  pair.reverse = reverse;
  PairContext ctx;
  // With worker threads the pairs' chains are assembled there, committed to their chunk's
  // slot in the order of the pass (for each chunk the order of its own search).
  MessageSink* const live_sink = tl_message_sink;
  std::optional<ChainAssembler> chains;
  if (d.chain_pool && live_sink) {
    chains.emplace(f.ForAssembly(), live_sink, d.chain_pool.get());
    ctx.chains = &*chains;
    for (int32_t i = first; i < end; ++i) {
      ChunkSlot& slot = m->slots[static_cast<size_t>(i)];
      slot.chains.limits = &slot.limits;
      slot.chains.head = &slot.head;
      slot.chains.tail = &slot.tail;
      slot.chains.counters = &slot.counters;
      slot.chains.sink = i == first ? live_sink : nullptr;
    }
  }
  ScanHooks hooks;
  hooks.assemble = AssemblePair;
  hooks.progress = PairProgress;
  hooks.strand = &ctx;
  ChunkHits found;
  ErrorStreamProbe probe;
  MA* const keep_head = f.assembly.list_MA_head;
  MA* const keep_tail = f.assembly.list_MA_tail;
  for (int32_t c2 = 0; c2 < s2.nbchunks; ++c2) {
    const uint8_t* Y = s2.data.data() + s2.chunkstart[static_cast<size_t>(c2)];
    const int32_t LY = s2.chunksize[static_cast<size_t>(c2)];
    pass.clock_last = pass.clock.Read();  // the pairs charge their chunk's counters
    GatherChunkHits(index, run, Y, LY, found);
    ChargeTime(pass, pass.time_hits);
    for (size_t k = 0; k < found.chunks.size(); ++k) {
      const int32_t i = found.chunks[k];
      if (i < first || i >= end) continue;
      ChunkSlot& slot = m->slots[static_cast<size_t>(i)];
      const bool live = i == first;
      if (!live && (slot.dirty || slot.chains.wrote)) continue;  // searched again in its turn
      pair.first_seq = letters + s1.chunkstart[static_cast<size_t>(i)];
      pair.first_size = s1.chunksize[static_cast<size_t>(i)];
      pair.chunk1_index = i;
      pair.chunk2_index = c2;
      if (!chains) {
        f.assembly.list_MA_head = slot.head;
        f.assembly.list_MA_tail = slot.tail;
      }
      ctx.assembly = {&run, &pair, &slot.limits, &f.assembly, &slot.counters};
      ctx.progress = live ? &f.progress : nullptr;
      if (chains) {
        chains->SetTarget(&slot.chains, &pair);
        // The live chunk's scan writes after its chains in flight; the others' are probed
        // (nothing of theirs is written through the live sink).
        if (live)
          chains->Defer();
        else
          tl_message_sink = live_sink;
      }
      const ScanStrand view{&run, &scratch, &pair, &slot.limits, &slot.counters};
      // One clock for the whole pass, so that its readings are shared by the short pairs.
      slot.counters.clock = pass.clock;
      if (!live) probe.Begin();
      scanner.ScanPair(view, hooks, pair.first_seq, pair.first_size, Y, LY,
                       s2.chunkstart[static_cast<size_t>(c2)], s2.size,
                       found.hits.data() + found.begin[k], found.begin[k + 1] - found.begin[k]);
      if (!live) {
        if (probe.End()) slot.dirty = true;
        if (slot.limits.ungapped_threshold != slot.start_threshold) slot.dirty = true;
      }
      pass.clock = slot.counters.clock;
      if (!chains) {
        slot.head = f.assembly.list_MA_head;
        slot.tail = f.assembly.list_MA_tail;
      }
    }
    LiveProgress(int64_t{s2.chunkstart[static_cast<size_t>(c2)]} + LY, s2.size, f.progress,
                 ctx.chains);
  }
  if (chains) {
    chains->Finish();
    for (int32_t i = first + 1; i < end; ++i) {
      ChunkSlot& slot = m->slots[static_cast<size_t>(i)];
      if (slot.chains.wrote || slot.limits.ungapped_threshold != slot.start_threshold)
        slot.dirty = true;
    }
    tl_message_sink = live_sink;
  }
  f.assembly.list_MA_head = keep_head;
  f.assembly.list_MA_tail = keep_tail;
  ReleaseTupleLists(pair.tl_head, pair.tl_tail);
  pass.clock_last = pass.clock.Read();
  return m;
}

bool TakeMultiSearch(MultiSearch& m, Strand& f, int32_t c) {
  ChunkSlot& slot = m.slots[static_cast<size_t>(c)];
  const Options& opt = *f.run->opt;
  const RunContext& run = *f.run;
  const SeqData& s1 = *run.gv_seq1;
  const SeqData& s2 = *run.gv_seq2;
  if (c != m.first) {
    // Without a raise in the pass, the chunk's own search raises nothing either when no
    // class above the threshold reaches the -O limit with the counts of the chunks before.
    bool exact = !slot.dirty && slot.start_threshold == f.limits.ungapped_threshold;
    for (size_t x = 0; exact && x < slot.limits.TUcount.size(); ++x) {
      if (ScoreClassTop(static_cast<int>(x)) <= slot.start_threshold) continue;
      if (slot.limits.TUcount[x] > 0 &&
          int64_t{f.limits.TUcount[x]} + slot.limits.TUcount[x] > opt.gp_nbO)
        exact = false;
    }
    if (!exact) {
      FreeList(slot.head, slot.tail);
      return false;
    }
    for (size_t x = 0; x < slot.limits.TUcount.size(); ++x)
      f.limits.TUcount[x] += slot.limits.TUcount[x];
    if (s1.chunksize[static_cast<size_t>(c)] < opt.gp_motif_span_min)
      ProgressUpdate(m.total, m.total, f.progress);
    else
      ProgressUpdate(m.final_pos, m.total, f.progress);
  } else {
    f.limits = slot.limits;
  }
  AddCounters(f.counters, slot.counters);
  f.assembly.list_MA_head = slot.head;
  f.assembly.list_MA_tail = slot.tail;
  slot.head = slot.tail = nullptr;
  f.scan.chunk2_index = s2.nbchunks;
  f.scan.first_offset = f.scan.first_size;
  f.scan.scan_pos = s2.nbchunks ? s2.chunksize.back() : 0;
  f.counters.clock_last = f.counters.clock.Read();
  return true;
}

}  // namespace vrim
