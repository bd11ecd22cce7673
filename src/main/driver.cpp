#include "main/driver.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <memory>
#include <optional>

#include "assembly/ma.h"
#include "base/message_sink.h"
#include "base/messages.h"
#include "main/chain_assembly.h"
#include "main/chunk_thresholds.h"
#include "main/multi_search.h"
#include "main/post_stage.h"
#include "main/process_setup.h"
#include "main/progress.h"
#include "main/reports.h"
#include "main/run_profile.h"
#include "main/run_setup.h"
#include "main/run_state.h"
#include "main/scout_search.h"
#include "main/second_search.h"
#include "main/strand.h"
#include "main/thread_options.h"
#include "output/align_stats.h"
#include "output/display.h"
#include "output/dotplot.h"
#include "output/result_filter.h"
#include "post/filter.h"
#include "post/group.h"
#include "post/sort.h"
#include "search/scan.h"
#include "sequence/seqdata.h"
#include "stats/karlin.h"
#include "stats/search_space.h"

namespace vrim {
namespace {

// What the scan's hooks work for: the strand record, and the assembler that takes its chains
// to the worker threads (none: each chain is assembled at once).
struct StrandRun {
  Strand* strand = nullptr;
  ChainAssembler* chains = nullptr;
  // Both strands on threads of their own and no workers: once the other strand is done
  // (helper_free), its thread (helper) assembles this strand's chains while the scan goes on.
  WorkerPool* helper = nullptr;
  const std::atomic<bool>* helper_free = nullptr;
  std::optional<ChainAssembler> helped;
};

// Records up to this length searched through the second file's index assemble their chains
// on the strand's thread.
constexpr int32_t kShortRecord = 2048;

// The hooks of the scan: assembly of a chain and the progress bar of a strand record.
int AssembleChain(TupleList* chain, int32_t tuples, const uint8_t* first, int32_t first_len,
                  const uint8_t* second, int32_t second_len, void* run) {
  StrandRun& r = *static_cast<StrandRun*>(run);
  if (!r.chains && r.helper_free && r.helper_free->load(std::memory_order_acquire)) {
    // The chains assembled so far are committed; the assembler commits the rest in order.
    r.helped.emplace(r.strand->ForAssembly(), tl_message_sink, r.helper);
    r.chains = &*r.helped;
  }
  return TakeOrAssemble(r.chains, chain, tuples, first, first_len, second, second_len,
                        r.strand->ForAssembly());
}

void DrawProgress(int64_t pos, int64_t total, void* run) {
  StrandRun& r = *static_cast<StrandRun*>(run);
  if (r.chains) r.chains->Defer();
  ProgressUpdate(pos, total, r.strand->progress);
}

// A record searched through the second file's index. The chains of a short record are few
// in each pair, and a pair's scan hands them over at each of its checkpoints: the strand's
// thread assembles them at once instead (the chains in flight are committed first, so the
// order is that of one thread), and the workers make the hits of the records ahead.
void SearchRecord(DriverContext& d, Strand& f, const ScanHooks& hooks) {
  StrandRun& r = *static_cast<StrandRun*>(hooks.strand);
  if (!r.chains || f.scan.first_size > kShortRecord) {
    SearchThroughSecondIndex(d, f, hooks);
    return;
  }
  r.chains->Finish();
  r.chains->Defer();  // the strand's messages go straight to its sink again
  StrandRun here;
  here.strand = &f;
  ScanHooks direct = hooks;
  direct.strand = &here;
  direct.assembles_here = true;
  SearchThroughSecondIndex(d, f, direct);
}

void Search(DriverContext& d, Strand& f, const ScanHooks& hooks) {
  const SeqData& s1 = *d.run.gv_seq1;
  const SeqData& s2 = *d.run.gv_seq2;
  const ScanState& st = f.scan;
  if (d.opt.gv_nb_files == 2 || s1.nbchunks >= 2) {
    if (d.use_second && RecordTakesSecondIndex(d.opt, st.first_size)) {
      SearchRecord(d, f, hooks);
      return;
    }
    if (d.use_multi) {
      MultiSearchPtr& m = d.multi[st.reverse];
      // Each pass covers a share of the chunks (PassEnd), which the terminal line counts as
      // its work; the chunk after a pass's last starts the next one, with the counts of the
      // chunks before it known.
      auto pass_from = [&](int32_t first, const ScoreCounts& ahead) {
        const int32_t end = PassEnd(d, first);
        f.progress.pass_end = end;
        m = RunMultiSearch(d, f, first, end, ahead);
        f.progress.pass_end = 0;
      };
      if (st.chunk1_index == d.first_chunk ||
          (m && !PassCovers(*m, st.chunk1_index) &&
           UseMultiSearch(d, st.chunk1_index, PassEnd(d, st.chunk1_index))))
        pass_from(st.chunk1_index, {});
      const PassTake took = m && PassCovers(*m, st.chunk1_index)
                                ? TakeMultiSearch(*m, f, st.chunk1_index)
                                : PassTake::kDiverged;
      if (took == PassTake::kTaken) return;
      // A chunk whose -O counts could differ from its own search's (a class filled up during
      // the pass) starts a new pass with the counts known now: the chunks after it then start
      // from them too. Each new pass follows a class filling up, so there are few.
      if (took == PassTake::kCountsDiffer && PassEnd(d, st.chunk1_index) - st.chunk1_index >= 2 &&
          UseMultiSearch(d, st.chunk1_index, PassEnd(d, st.chunk1_index))) {
        // The chunks after it start from the counts it is expected to add as well.
        pass_from(st.chunk1_index, CountsAdded(*m, st.chunk1_index));
        if (TakeMultiSearch(*m, f, st.chunk1_index) == PassTake::kTaken) return;
      }
    }
    ScanHitsChunks(st.first_seq, st.first_size, s2.data.data(), s2.size, s2.nbchunks,
                   s2.chunksize.data(), s2.chunkstart.data(), f.ForScan(), hooks);
  } else if (st.reverse) {
    ScanHitsSelfReverse(st.first_seq, s1.data.data() + s1.chunkstart[st.chunk1_index],
                        st.first_size, f.ForScan(), hooks);
  } else {
    ScanHitsSelf(st.first_seq, st.first_size, f.ForScan(), hooks);
  }
}

// The scan of one strand; with worker threads its chains are assembled there, in chain order.
// helper_free: set once a thread working helper's queue is free to take this strand's
// chains (none: never).
void SearchAndAssemble(DriverContext& d, Strand& f, WorkerPool* helper,
                       const std::atomic<bool>* helper_free) {
  if (d.scout) {
    ScoutedSearch(d, f);
    return;
  }
  StrandRun r;
  r.strand = &f;
  if (!d.chain_pool && helper && helper_free) {
    r.helper = helper;
    r.helper_free = helper_free;
  }
  std::optional<ChainAssembler> chains;
  // The assembler commits the chains' messages to the strand's sink.
  MessageSink live(true);
  ScopedMessageSink route(d.chain_pool && !tl_message_sink ? &live : tl_message_sink);
  if (d.chain_pool) {
    chains.emplace(f.ForAssembly(), tl_message_sink, d.chain_pool.get());
    r.chains = &*chains;
  }
  ScanHooks hooks;
  hooks.assemble = AssembleChain;
  hooks.progress = DrawProgress;
  hooks.strand = &r;
  hooks.assembles_here = !d.chain_pool;
  if (d.chain_pool) {
    // The workers gather the scan's seed hits ahead of it, before the chains queued.
    hooks.run_ahead = [](std::function<void()> task, void* pool) {
      static_cast<WorkerPool*>(pool)->SubmitFirst(std::move(task));
    };
    hooks.helpers = d.chain_pool.get();
  }
  Search(d, f, hooks);
  if (r.helped) {
    r.helped->Finish();
    ChargeTime(f.counters, f.counters.time_align);
  }
  if (!chains) return;
  chains->Finish();
  ChargeTime(f.counters, f.counters.time_align);
}

// Search, grouping, filtering and sorting of one strand of one chunk; count numbers the
// strand's stage sequence in the run; helper and helper_free as for SearchAndAssemble.
void RunStages(DriverContext& d, Strand& f, int count, WorkerPool* helper = nullptr,
               const std::atomic<bool>* helper_free = nullptr) {
  SearchAndAssemble(d, f, helper, helper_free);
  // A chunk of the one-pass search may have had its post-processing done ahead.
  MultiSearch* m = d.multi[f.scan.reverse].get();
  if (!(m && TakeChunkPostAhead(*m, f, f.scan.chunk1_index)))
    f.counters.time_postproc += RunPostStage(d, PostPartsOf(f), count);
  ChargeTime(f.counters, f.counters.time_postproc);
}

// Sets f to search first-file chunk `chunk` on one strand from the chunk's thresholds.
void PrepareStrand(const DriverContext& d, Strand& f, int32_t chunk, int32_t reverse,
                   int32_t ungapped, int32_t gapped) {
  const SeqData& s1 = *d.run.gv_seq1;
  ScanState& st = f.scan;
  f.assembly.list_MA_head = f.assembly.list_MA_tail = nullptr;
  st.scan_pos = 0;
  st.chunk2_index = 0;
  st.first_offset = 0;
  f.progress.dots_done = 0;
  f.limits.ungapped_threshold = ungapped;
  f.limits.gapped_threshold = gapped;
  const uint8_t* letters = reverse ? s1.data_rev.data() : s1.data.data();
  st.first_seq = letters + s1.chunkstart[chunk];
  st.first_size = s1.chunksize[chunk];
  st.reverse = reverse;
  st.chunk1_index = chunk;
  f.progress.chunk1_index = chunk;
}

// The two strands of a chunk at the same time: the forward strand on this thread, writing
// its messages at once, the reverse strand on the strand thread, whose messages wait until
// the forward strand is done, where a one-thread run writes them. Without workers, the
// thread of the strand done first then assembles the other's chains while it scans.
void RunStrandPair(DriverContext& d, Strand& fwd, int fwd_count, Strand& rev, int rev_count) {
  MessageSink now(true);
  MessageSink later(false);
  TaskLatch rev_done;
  std::atomic<bool> rev_free{false};
  std::atomic<bool> fwd_free{false};
  WorkerPool* help = d.help_pool.get();
  rev_done.Add();
  d.strand_pool->Submit([&] {
    {
      ScopedMessageSink route(&later);
      rev.counters.clock.Restart();
      rev.counters.clock_last = rev.counters.clock.Read();
      RunStages(d, rev, rev_count, help, &fwd_free);
    }
    rev_free.store(true, std::memory_order_release);
    rev_done.Done();
  });
  {
    ScopedMessageSink route(&now);
    RunStages(d, fwd, fwd_count, d.strand_pool.get(), &rev_free);
  }
  later.GoLive();
  if (help) {
    fwd_free.store(true, std::memory_order_release);
    while (!rev_done.Finished()) help->RunQueued(std::chrono::microseconds(200));
  }
  rev_done.Wait();
}

// Threads beyond this one: one for the second strand when both are searched, the rest
// assemble chains.
void StartThreads(DriverContext& d) {
  const int32_t n = RunThreadCount(d.opt.gp_threads);
  if (n <= 1) return;
  const int32_t strands = d.opt.gp_reverse == 2 ? 2 : 1;
  // Set first: a thread that cannot be started ends the run while others may be running.
  gv_worker_threads = n - 1;
  if (strands == 2) d.strand_pool = std::make_unique<WorkerPool>(1);
  if (n > strands) d.chain_pool = std::make_unique<WorkerPool>(n - strands);
  if (strands == 2 && n == 2) d.help_pool = std::make_unique<WorkerPool>(0);
}

// The threads are idle once the chunks are done: the rest of the run is the one-thread path.
void StopThreads(DriverContext& d) {
  d.strand_pool.reset();
  d.chain_pool.reset();
  d.help_pool.reset();
  gv_worker_threads = 0;
}

// A strand's search raised the threshold its chunk started with (the -O limit).
void NoteLimit(DriverContext& d, const Strand& f, int32_t start_threshold) {
  if (f.limits.ungapped_threshold != start_threshold) d.limit_reached = true;
}

// The strands of first-file chunk c through their stages, then the chunk's MAs merged into
// the result list; stage_count numbers the strands' stage sequences in the run.
void ProcessChunk(DriverContext& d, int32_t c, int& stage_count) {
  const Options& opt = d.opt;
  const ChunkThresholds t = ChunkThresholdsOf(d, c);
  const int32_t ungapped = t.ungapped;
  const int32_t gapped = t.gapped;
  const bool forward = opt.gp_reverse == 0 || opt.gp_reverse == 2;
  const bool reverse = opt.gp_reverse == 1 || opt.gp_reverse == 2;
  Strand& fwd = *d.fwd;
  Strand& rev = *d.rev;
  if (forward) PrepareStrand(d, fwd, c, 0, ungapped, gapped);
  if (reverse) PrepareStrand(d, rev, c, 1, ungapped, gapped);
  // A chunk too short to be indexed finds nothing, and one that the one-index pass of both
  // strands stands for has little left to do: handing it to the strand thread would cost
  // more than its stages (a file of a million tiny records).
  const bool indexed = d.run.gv_seq1->chunksize[c] >= opt.gp_motif_span_min;
  const bool pass_done = d.multi[0] && d.multi[1] && PassLeavesLittle(*d.multi[0], fwd, c) &&
                         PassLeavesLittle(*d.multi[1], rev, c);
  if (forward && reverse && d.strand_pool && indexed && !pass_done) {
    const int fwd_count = ++stage_count;
    const int rev_count = ++stage_count;
    RunStrandPair(d, fwd, fwd_count, rev, rev_count);
  } else {
    if (forward) RunStages(d, fwd, ++stage_count);
    if (reverse) RunStages(d, rev, ++stage_count);
  }
  if (forward) NoteLimit(d, fwd, ungapped);
  if (reverse) NoteLimit(d, rev, ungapped);
  MA* head = nullptr;
  MA* tail = nullptr;
  MergeSort_forward_reverse(fwd.assembly, rev.assembly, head, tail, d.sort);
  if (opt.gp_sort_rule >= 5) RadixSort_MAList(head, tail, kRadixTopBit, 1, d.sort);
  MergeSort_MALists(head, tail, d.gv_MA_list_head, d.gv_MA_list_tail, d.sort);
}

std::unique_ptr<Strand> MakeStrandFor(DriverContext& d) {
  std::unique_ptr<Strand> s = MakeStrand(d.run);
  s->progress.opt = &d.opt;
  s->progress.dots = &d.dots;
  s->progress.terminal = &d.terminal;
  return s;
}

// The reverse strand's letters, the choice of the one-pass search and the strand records.
// Returns the start of the run's real time.
std::time_t PrepareSearch(DriverContext& d) {
  if (d.opt.gp_reverse == 1 || d.opt.gp_reverse == 2) {
    // The run context reads the first record through a const pointer; its owner is d.
    SeqData& s1 = d.run.gv_seq1 == &d.first_record ? d.first_record : d.second_record;
    CreateDataReverseComplement(s1.data.data(), s1.size, s1.nbchunks, s1.chunksize.data(),
                                s1.chunkstart.data(), s1.data_rev);
  }
  d.scout = MakeScout(d);
  d.use_multi = !d.scout && UseMultiSearch(d, d.first_chunk, d.end_chunk);
  d.use_second = !d.scout && !d.use_multi && UseSecondIndex(d, d.first_chunk, d.end_chunk);
  if (d.use_second) BuildRunSecondIndex(d);
  const std::time_t start = std::time(nullptr);
  d.fwd = MakeStrandFor(d);
  d.rev = MakeStrandFor(d);
  const int64_t clock0 = d.fwd->counters.clock.Read();
  d.fwd->counters.clock_last = d.rev->counters.clock_last = clock0;
  return start;
}

void SearchChunks(DriverContext& d) {
  StartThreads(d);
  int stage_count = 0;
  for (int32_t c = d.first_chunk; c < d.end_chunk; ++c) {
    SetRunStage("searching", d.run.gv_seq1->chunkname[static_cast<size_t>(c)].c_str(),
                d.opt.gv_filename[0].c_str());
    ProcessChunk(d, c, stage_count);
  }
  StopThreads(d);
  WarnProfileCoupling(d);
}

// The result filters, the final sort of the result list, the results, and the dot plot.
void WriteResults(DriverContext& d) {
  const Options& opt = d.opt;
  FilterMAList(d.gv_MA_list_head, d.gv_MA_list_tail, d.run);
  if (opt.gp_sort_rule == 4 || opt.gp_sort_rule == 6 || opt.gp_sort_rule == 8) {
    SortRule rule = d.sort;
    if (opt.gp_sort_rule == 6) rule.gp_chunk_key = key_first_chunk;
    RadixSort_MAList(d.gv_MA_list_head, d.gv_MA_list_tail, kRadixTopBit, 1, rule);
  }
  const int write_errno = display_MA_list(d.gv_MA_list_head, d.run);
  CloseResultStream(opt.gp_output, opt.gv_output_name, write_errno);
  if (!opt.gp_output_options.dotplot.empty())
    WriteDotplotFile(opt.gp_output_options.dotplot, d.gv_MA_list_head, d.run);
  CommitRunOutputs(opt);
}

}  // namespace

DriverContext::DriverContext() = default;

DriverContext::~DriverContext() {
  for (MA* ma = gv_MA_list_head; ma;) {
    MA* next = ma->next;
    FreeMAWithTuples(ma);
    ma = next;
  }
}

int VrimMain(int argc, char** argv) {
  // The error stream is written in blocks and flushed after each progress dot.
  static char err_buffer[1 << 16];
  std::setvbuf(stderr, err_buffer, _IOFBF, sizeof err_buffer);
  SetUpProcess();

  auto owned = std::make_unique<DriverContext>();
  DriverContext& d = *owned;
  ReadCommandLine(d, argc, argv);
  const Options& opt = d.opt;
  ReadInputs(d);
  ChooseChunkRange(d);
  CheckSizes(d);
  SetRunStage("setting up the statistics");
  const ProfileInputs profile_inputs = SnapshotProfileInputs(opt, *d.run.gv_seq1, *d.run.gv_seq2);
  const int matrix_changed = SetUpStatistics(d);
  if (SavingRunProfile(opt)) return SaveRunProfile(d, profile_inputs, matrix_changed);

  SetRunStage("preparing the search");
  const std::time_t start = PrepareSearch(d);
  SearchChunks(d);
  SetRunStage("writing the results");
  WriteResults(d);
  d.gv_realtime_spent = static_cast<int32_t>(std::time(nullptr) - start);

  PrintFileSummary(d);
  PrintStatisticsReport(d);
  std::fflush(nullptr);
  return 0;
}

}  // namespace vrim
