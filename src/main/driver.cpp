#include "main/driver.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <optional>

#include "assembly/assemble.h"
#include "base/message_sink.h"
#include "base/messages.h"
#include "main/chain_assembly.h"
#include "main/multi_search.h"
#include "main/options.h"
#include "main/process_setup.h"
#include "main/progress.h"
#include "main/reports.h"
#include "main/result_file.h"
#include "main/run_profile.h"
#include "main/run_state.h"
#include "main/strand.h"
#include "main/thread_options.h"
#include "output/align_core.h"
#include "output/align_stats.h"
#include "output/display.h"
#include "output/dotplot.h"
#include "post/filter.h"
#include "post/group.h"
#include "post/sort.h"
#include "search/scan.h"
#include "seed/key_index.h"
#include "seed/seeds.h"
#include "sequence/codes.h"
#include "sequence/score_matrix.h"
#include "sequence/seqdata.h"
#include "stats/composition.h"
#include "stats/karlin.h"
#include "stats/search_space.h"
#include "stats/sensitivity.h"

namespace vrim {
namespace {

// The advice that ends the size errors and warnings.
const char kSeedHint[] =
    ". Please change the seed(s) with the \\'-p \\\"<seed pattern>\\\"\\' parameter\"";

[[noreturn]] void SizeError(const char* what) {
  std::string text = std::string("* Error : \"") + what + " with the current seed(s)" + kSeedHint;
  FatalMessage(text.c_str());
}

// Chunks that only warn are still processed; no window of them yields a key.
void SizeWarning(const char* what) {
  std::string text = std::string("* Warning : \"") + what +
                     " with the current seed(s) and will be ignored" + kSeedHint;
  ProtocolMessage(text.c_str());
}

void ReadInputs(DriverContext& d) {
  const Options& opt = d.opt;
  if (opt.gv_nb_files == 2) {
    CreateData(opt.gv_filename[0], d.first_record);
    CreateData(opt.gv_filename[1], d.second_record);
    d.run.gv_seq1 = &d.first_record;
    d.run.gv_seq2 = &d.second_record;
  } else {
    // One file: it fills the second record and the first shares its arrays.
    CreateData(opt.gv_filename[0], d.second_record);
    d.run.gv_seq1 = &d.second_record;
    d.run.gv_seq2 = &d.second_record;
  }
}

// The chunk range [first, end) of the first record.
void ChooseChunkRange(const DriverContext& d, int32_t& first, int32_t& end) {
  const int32_t gp_selected_chunk = d.opt.gp_selected_chunk;
  const SeqData& s1 = *d.run.gv_seq1;
  if (gp_selected_chunk > 0) {
    if (gp_selected_chunk > s1.nbchunks)
      FatalMessage(
          "* Error : \"selected fasta chunk does not exist in the first file, please check "
          "your -S parameter\"");
    first = gp_selected_chunk - 1;
    end = gp_selected_chunk;
    return;
  }
  first = 0;
  end = s1.nbchunks;
  if (s1.nbchunks > 10) {
    ProtocolMessage(
        "* Warning : \"the -S 0 parameter enumerates all the first file chunks, indexing one "
        "at a time : it can be slow !!\"");
    if (d.run.gv_seq2->nbchunks < s1.nbchunks)
      std::fputs("  reversing the order of the two files would help...\n", stderr);
  }
}

bool AnyChunkShorter(const SeqData& s, int32_t span) {
  return std::any_of(s.chunksize.begin(), s.chunksize.end(),
                     [span](int32_t n) { return n < span; });
}

void CheckSizes(const DriverContext& d) {
  const int32_t span = d.opt.gp_motif_span_min;
  const int32_t gp_selected_chunk = d.opt.gp_selected_chunk;
  const SeqData& s1 = *d.run.gv_seq1;
  if (s1.nbchunks == 1) {
    if (s1.chunksize[0] < span) SizeError("first file is too small to be indexed");
  } else if (gp_selected_chunk > 0) {
    if (s1.chunksize[gp_selected_chunk - 1] < span)
      SizeError("first file selected chunk is too small to be indexed");
  } else if (AnyChunkShorter(s1, span)) {
    SizeWarning("first file contains small chunk(s) that is/(are) too small to be indexed");
  }
  if (d.opt.gv_nb_files != 2) return;
  const SeqData& s2 = *d.run.gv_seq2;
  if (s2.nbchunks == 1) {
    if (s2.chunksize[0] < span) SizeError("second file is too small to be processed");
  } else if (AnyChunkShorter(s2, span)) {
    SizeWarning("second file contains small chunk(s) that is/(are) too small to be processed");
  }
}

// What the options alone decide: the seed layouts, the masked letters, the sensitivity
// model's distances and the probe order.
void SetUpFromOptions(DriverContext& d) {
  const Options& opt = d.opt;
  RunContext& run = d.run;
  run.opt = &d.opt;
  BuildSeedLayouts(opt, run.gv_seed_layout);
  ApplyLowercaseMasking(opt.gp_lowercase, run.code_nokey);
  ComputeSensitivity(opt, opt.gp_motif_weight[0], run);
  initialise_deltashift(run);
}

// What the sequences decide (or the --profile file): the dots, the backgrounds, the score
// matrix's composition correction and the Karlin-Altschul parameters. Returns whether the
// composition correction changed the matrix.
int SetUpStatistics(DriverContext& d) {
  const Options& opt = d.opt;
  RunContext& run = d.run;
  const SeqData& s1 = *run.gv_seq1;
  const SeqData& s2 = *run.gv_seq2;
  d.dots = ComputeDotsTable(opt, s1.nbchunks, s1.chunksize.data());
  InitProgressDisplay(d.terminal, isatty(STDERR_FILENO) != 0);
  d.sort = MakeSortRule(opt, run.gv_seq1, run.gv_seq2);
  if (UsingRunProfile(opt)) {
    ApplyRunProfile(d);
    return 0;
  }
  computeTrinucleotideBackground(s1.trinuc_count, s2.trinuc_count, run.gv_trinuc_prob);
  int32_t nuc1[4], nuc2[4];
  std::copy(s1.nuc_count, s1.nuc_count + 4, nuc1);
  std::copy(s2.nuc_count, s2.nuc_count + 4, nuc2);
  computeBaseFrequencies(nuc1, nuc2, run.gv_base_freq);
  computePairProbabilities(run.gv_base_freq, run.gv_pair_prob);
  std::copy(&opt.gv_score_matrix[0][0], &opt.gv_score_matrix[0][0] + 32 * 32,
            &run.gv_score_matrix[0][0]);
  int changed = 0;
  if (opt.gv_custom_matrix == 0 && (changed = correctMatrixComposition(run)) != 0)
    ProtocolMessage(
        "* Warning : \"substitution matrix was modified due to sequences composition bias\"");
  run.gp_lambda = opt.gp_lambda;
  run.gp_K = opt.gp_K;
  if (run.gp_lambda < 0 && run.gp_K < 0) {
    run.gp_lambda = computeLambda(run.gv_pair_prob, run.gv_score_matrix);
    run.gp_K = computeK(run.gv_pair_prob, run.gv_score_matrix, run.gp_lambda);
  }
  return changed;
}

// What the scan's hooks work for: the strand record, and the assembler that takes its chains
// to the worker threads (none: each chain is assembled at once).
struct StrandRun {
  Strand* strand = nullptr;
  ChainAssembler* chains = nullptr;
};

// The hooks of the scan: assembly of a chain and the progress bar of a strand record.
int AssembleChain(TupleList* chain, const uint8_t* first, int32_t first_len, const uint8_t* second,
                  int32_t second_len, void* run) {
  StrandRun& r = *static_cast<StrandRun*>(run);
  return TakeOrAssemble(r.chains, chain, first, first_len, second, second_len,
                        r.strand->ForAssembly());
}

void DrawProgress(int64_t pos, int64_t total, void* run) {
  StrandRun& r = *static_cast<StrandRun*>(run);
  if (r.chains) r.chains->Defer();
  ProgressUpdate(pos, total, r.strand->progress);
}

// Writes a stage text of the selected-chunk run during the second stage sequence only.
void StageText(const DriverContext& d, int count, const char* text) {
  if (d.opt.gp_selected_chunk == 0 || count != 2) return;
  EmitText(text, true);
}

void Search(DriverContext& d, Strand& f, const ScanHooks& hooks) {
  const SeqData& s1 = *d.run.gv_seq1;
  const SeqData& s2 = *d.run.gv_seq2;
  const ScanState& st = f.scan;
  if (d.opt.gv_nb_files == 2 || s1.nbchunks >= 2) {
    if (d.use_multi) {
      MultiSearchPtr& m = d.multi[st.reverse];
      if (st.chunk1_index == d.first_chunk) m = RunMultiSearch(d, f, d.first_chunk, d.end_chunk);
      if (m && TakeMultiSearch(*m, f, st.chunk1_index)) return;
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
void SearchAndAssemble(DriverContext& d, Strand& f) {
  StrandRun r{&f, nullptr};
  std::optional<ChainAssembler> chains;
  // The assembler commits the chains' messages to the strand's sink.
  MessageSink live(true);
  if (d.chain_pool) {
    if (!tl_message_sink) tl_message_sink = &live;
    chains.emplace(f.ForAssembly(), tl_message_sink, d.chain_pool.get());
    r.chains = &*chains;
  }
  ScanHooks hooks;
  hooks.assemble = AssembleChain;
  hooks.progress = DrawProgress;
  hooks.strand = &r;
  if (d.chain_pool) {
    // The workers gather the scan's seed hits ahead of it, before the chains queued.
    hooks.run_ahead = [](std::function<void()> task, void* pool) {
      static_cast<WorkerPool*>(pool)->SubmitFirst(std::move(task));
    };
    hooks.helpers = d.chain_pool.get();
  }
  Search(d, f, hooks);
  if (!chains) return;
  chains->Finish();
  ChargeTime(f.counters, f.counters.time_align);
  if (tl_message_sink == &live) tl_message_sink = nullptr;
}

// Search, grouping, filtering and sorting of one strand of one chunk; count numbers the
// strand's stage sequence in the run.
void RunStages(DriverContext& d, Strand& f, int count) {
  SearchAndAssemble(d, f);

  AssemblyState& list = f.assembly;
  StageText(d, count, "\n\n grouping   ....  ");
  if (list.list_MA_head) regroup_MA_list(f.ForGroup());
  StageText(d, count, "finished\n");
  StageText(d, count, " filtering   ...  ");
  if (list.list_MA_head) {
    const SeqData& s2 = *d.run.gv_seq2;
    const MAStatsHook stats{compute_MA_stats, &f.align};
    filter_MA_list(f.ForFilter(), f.scan.first_seq, s2.data.data(), s2.chunkstart.data(), stats);
  }
  StageText(d, count, "finished\n");
  StageText(d, count, " sorting   .....  ");
  if (list.list_MA_head) SortStrand_MAList(list, d.sort);
  StageText(d, count, "finished\n");

  ChargeTime(f.counters, f.counters.time_postproc);
}

void PrepareStrand(const DriverContext& d, Strand& f, int32_t chunk, int32_t reverse, int32_t t1,
                   int32_t t2) {
  const SeqData& s1 = *d.run.gv_seq1;
  ScanState& st = f.scan;
  f.assembly.list_MA_head = f.assembly.list_MA_tail = nullptr;
  st.scan_pos = 0;
  st.chunk2_index = 0;
  st.first_offset = 0;
  f.progress.dots_done = 0;
  f.limits.ungapped_threshold = t1;
  f.limits.gapped_threshold = t2;
  const uint8_t* letters = reverse ? s1.data_rev.data() : s1.data.data();
  st.first_seq = letters + s1.chunkstart[chunk];
  st.first_size = s1.chunksize[chunk];
  st.reverse = reverse;
  st.chunk1_index = chunk;
  f.progress.chunk1_index = chunk;
}

// The two strands of a chunk at the same time: the forward strand on this thread, writing
// its messages at once, the reverse strand on the strand thread, whose messages wait until
// the forward strand is done, where a one-thread run writes them.
void RunStrandPair(DriverContext& d, Strand& fwd, int fwd_count, Strand& rev, int rev_count) {
  MessageSink now(true);
  MessageSink later(false);
  TaskLatch rev_done;
  rev_done.Add();
  d.strand_pool->Submit([&] {
    tl_message_sink = &later;
    rev.counters.clock.Restart();
    rev.counters.clock_last = rev.counters.clock.Read();
    RunStages(d, rev, rev_count);
    tl_message_sink = nullptr;
    rev_done.Done();
  });
  tl_message_sink = &now;
  RunStages(d, fwd, fwd_count);
  tl_message_sink = nullptr;
  later.GoLive();
  rev_done.Wait();
}

// Threads beyond this one: one for the second strand when both are searched, the rest
// assemble chains.
void StartThreads(DriverContext& d) {
  const int32_t n = RunThreadCount(d.opt.gp_threads);
  if (n <= 1) return;
  const int32_t strands = d.opt.gp_reverse == 2 ? 2 : 1;
  if (strands == 2) d.strand_pool = std::make_unique<WorkerPool>(1);
  if (n > strands) d.chain_pool = std::make_unique<WorkerPool>(n - strands);
  gv_worker_threads = n - 1;
}

// The threads are idle once the chunks are done: the rest of the run is the one-thread path.
void StopThreads(DriverContext& d) {
  d.strand_pool.reset();
  d.chain_pool.reset();
  gv_worker_threads = 0;
}

void ProcessChunk(DriverContext& d, int32_t c, int& stage_count) {
  const Options& opt = d.opt;
  const RunContext& run = d.run;
  const int32_t m = SearchSpaceM(run, run.gv_seq1->chunksize[c], run.gv_seq1->size);
  const int32_t n = SearchSpaceN(run, run.gv_seq2->size);
  const int32_t t1 =
      computeScoreThreshold(run.gp_K, run.gp_lambda, m, n, std::max(opt.gp_evalue, 10.0));
  const int32_t t2 = computeScoreThreshold(run.gp_K, run.gp_lambda, m, n, opt.gp_evalue);
  Strand& fwd = *d.fwd;
  Strand& rev = *d.rev;
  if (opt.gp_reverse == 2 && d.strand_pool) {
    PrepareStrand(d, fwd, c, 0, t1, t2);
    PrepareStrand(d, rev, c, 1, t1, t2);
    const int fwd_count = ++stage_count;
    const int rev_count = ++stage_count;
    RunStrandPair(d, fwd, fwd_count, rev, rev_count);
    if (fwd.limits.ungapped_threshold != t1) d.limit_reached = true;
    if (rev.limits.ungapped_threshold != t1) d.limit_reached = true;
  } else {
    if (opt.gp_reverse == 0 || opt.gp_reverse == 2) {
      PrepareStrand(d, fwd, c, 0, t1, t2);
      RunStages(d, fwd, ++stage_count);
      if (fwd.limits.ungapped_threshold != t1) d.limit_reached = true;
    }
    if (opt.gp_reverse == 1 || opt.gp_reverse == 2) {
      PrepareStrand(d, rev, c, 1, t1, t2);
      RunStages(d, rev, ++stage_count);
      if (rev.limits.ungapped_threshold != t1) d.limit_reached = true;
    }
  }
  MA* head = nullptr;
  MA* tail = nullptr;
  MergeSort_forward_reverse(fwd.assembly, rev.assembly, head, tail, d.sort);
  if (opt.gp_sort_rule >= 5) RadixSort_MAList(head, tail, 1073741824, 1, d.sort);
  MergeSort_MALists(head, tail, d.gv_MA_list_head, d.gv_MA_list_tail, d.sort);
}

std::unique_ptr<Strand> MakeStrandFor(DriverContext& d) {
  std::unique_ptr<Strand> s = MakeStrand(d.run);
  s->progress.opt = &d.opt;
  s->progress.dots = &d.dots;
  s->progress.terminal = &d.terminal;
  return s;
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
  // A closed pipe and the file-size limit come back as write errors: the end-of-run check
  // then ends a closed pipe on the result stream by SIGPIPE and reports every other error.
  // A closed pipe on the error stream loses the messages, not the results.
  SetUpProcess();

  auto owned = std::make_unique<DriverContext>();
  DriverContext& d = *owned;
  ComputeScoreMatrix(d.opt);
  ReadArguments(argc, argv, d.opt);
  if (!d.opt.gv_output_request.empty()) OpenResultFile(d.opt);
  const Options& opt = d.opt;
  CheckSeedTableLimits(opt, opt.gp_reverse == 2 ? 2 : 1);
  SetUpFromOptions(d);

  ReadInputs(d);
  int32_t first_chunk = 0;
  int32_t end_chunk = 0;
  ChooseChunkRange(d, first_chunk, end_chunk);
  CheckSizes(d);
  const ProfileInputs profile_inputs = SnapshotProfileInputs(opt, *d.run.gv_seq1, *d.run.gv_seq2);
  const int matrix_changed = SetUpStatistics(d);
  if (SavingRunProfile(opt)) return SaveRunProfile(d, profile_inputs, matrix_changed);

  SeqData& s1 = *(d.run.gv_seq1 == &d.first_record ? &d.first_record : &d.second_record);
  if (opt.gp_reverse == 1 || opt.gp_reverse == 2)
    CreateDataReverseComplement(s1.data.data(), s1.size, s1.nbchunks, s1.chunksize.data(),
                                s1.chunkstart.data(), s1.data_rev);

  d.first_chunk = first_chunk;
  d.end_chunk = end_chunk;
  d.use_multi = UseMultiSearch(d, first_chunk, end_chunk);

  const std::time_t start = std::time(nullptr);
  d.fwd = MakeStrandFor(d);
  d.rev = MakeStrandFor(d);
  const int64_t clock0 = d.fwd->counters.clock.Read();
  d.fwd->counters.clock_last = d.rev->counters.clock_last = clock0;

  StartThreads(d);
  int stage_count = 0;
  for (int32_t c = first_chunk; c < end_chunk; ++c) ProcessChunk(d, c, stage_count);
  StopThreads(d);
  WarnProfileCoupling(d);

  if (opt.gp_sort_rule == 4 || opt.gp_sort_rule == 6 || opt.gp_sort_rule == 8) {
    SortRule rule = d.sort;
    if (opt.gp_sort_rule == 6) rule.gp_chunk_key = key_first_chunk;
    RadixSort_MAList(d.gv_MA_list_head, d.gv_MA_list_tail, 1073741824, 1, rule);
  }
  const int write_errno = display_MA_list(d.gv_MA_list_head, d.run);
  CloseResultStream(opt.gp_output, opt.gv_output_name, write_errno);
  if (!opt.gp_output_options.dotplot.empty())
    WriteDotplotFile(opt.gp_output_options.dotplot, d.gv_MA_list_head, d.run);
  d.gv_realtime_spent = static_cast<int32_t>(std::time(nullptr) - start);

  PrintFileSummary(d);
  PrintStatisticsReport(d);
  std::fflush(nullptr);
  return 0;
}

}  // namespace vrim
