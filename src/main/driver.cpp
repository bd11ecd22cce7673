#include "main/driver.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "assembly/assemble.h"
#include "main/options.h"
#include "main/process_setup.h"
#include "main/progress.h"
#include "main/reports.h"
#include "main/result_file.h"
#include "main/run_profile.h"
#include "main/run_state.h"
#include "output/align_stats.h"
#include "output/display.h"
#include "output/dotplot.h"
#include "output/output_options.h"
#include "post/filter.h"
#include "post/group.h"
#include "post/sort.h"
#include "search/scan.h"
#include "seed/key_index.h"
#include "sequence/messages.h"
#include "sequence/score_matrix.h"
#include "sequence/seqdata.h"
#include "stats/composition.h"
#include "stats/karlin.h"
#include "stats/search_space.h"
#include "stats/sensitivity.h"

namespace vrim {
namespace {

SeqData g_first_record;
SeqData g_second_record;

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

void ReadInputs() {
  if (gv_nb_files == 2) {
    CreateData(gv_filename[0], g_first_record);
    CreateData(gv_filename[1], g_second_record);
    gv_seq1 = &g_first_record;
    gv_seq2 = &g_second_record;
  } else {
    // One file: it fills the second record and the first shares its arrays.
    CreateData(gv_filename[0], g_second_record);
    gv_seq1 = &g_second_record;
    gv_seq2 = &g_second_record;
  }
}

// The chunk range [first, end) of the first record.
void ChooseChunkRange(int32_t& first, int32_t& end) {
  const SeqData& s1 = *gv_seq1;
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
    if (gv_seq2->nbchunks < s1.nbchunks)
      std::fputs("  reversing the order of the two files would help...\n", stderr);
  }
}

bool AnyChunkShorter(const SeqData& s, int32_t span) {
  return std::any_of(s.chunksize.begin(), s.chunksize.end(),
                     [span](int32_t n) { return n < span; });
}

void CheckSizes() {
  const int32_t span = gp_motif_span_min;
  const SeqData& s1 = *gv_seq1;
  if (s1.nbchunks == 1) {
    if (s1.chunksize[0] < span) SizeError("first file is too small to be indexed");
  } else if (gp_selected_chunk > 0) {
    if (s1.chunksize[gp_selected_chunk - 1] < span)
      SizeError("first file selected chunk is too small to be indexed");
  } else if (AnyChunkShorter(s1, span)) {
    SizeWarning("first file contains small chunk(s) that is/(are) too small to be indexed");
  }
  if (gv_nb_files != 2) return;
  const SeqData& s2 = *gv_seq2;
  if (s2.nbchunks == 1) {
    if (s2.chunksize[0] < span) SizeError("second file is too small to be processed");
  } else if (AnyChunkShorter(s2, span)) {
    SizeWarning("second file contains small chunk(s) that is/(are) too small to be processed");
  }
}

// Returns whether the composition correction changed the matrix.
int SetUpStatistics() {
  SeqData& s1 = *gv_seq1;
  SeqData& s2 = *gv_seq2;
  dots = ComputeDotsTable(s1.nbchunks, s1.chunksize.data());
  InitProgressDisplay(isatty(STDERR_FILENO) != 0);
  if (UsingRunProfile()) {
    ApplyRunProfile(s1, s2);
    return 0;
  }
  computeTrinucleotideBackground(s1.trinuc_count, s2.trinuc_count, gv_trinuc_prob);
  computeBaseFrequencies(s1.nuc_count, s2.nuc_count, gv_base_freq);
  computePairProbabilities(gv_base_freq, gv_pair_prob);
  int changed = 0;
  if (gv_custom_matrix == 0 && (changed = correctMatrixComposition()) != 0)
    ProtocolMessage(
        "* Warning : \"substitution matrix was modified due to sequences composition bias\"");
  if (gp_lambda < 0 && gp_K < 0) {
    gp_lambda = computeLambda(gv_pair_prob, gv_score_matrix);
    gp_K = computeK(gv_pair_prob, gv_score_matrix, gp_lambda);
  }
  return changed;
}

// Writes a stage text of the selected-chunk run during the second stage sequence only.
void StageText(int count, const char* text) {
  if (gp_selected_chunk == 0 || count != 2) return;
  std::fputs(text, stderr);
  std::fflush(nullptr);
}

void Search(Feature* f, const ScanHooks& hooks) {
  const SeqData& s1 = *gv_seq1;
  const SeqData& s2 = *gv_seq2;
  if (gv_nb_files == 2 || s1.nbchunks >= 2) {
    ScanHitsChunks(f->first_seq, f->first_size, s2.data.data(), s2.size, s2.nbchunks,
                   s2.chunksize.data(), s2.chunkstart.data(), f, hooks);
  } else if (f->reverse) {
    ScanHitsSelfReverse(f->first_seq, s1.data.data() + s1.chunkstart[f->chunk1_index],
                        f->first_size, f, hooks);
  } else {
    ScanHitsSelf(f->first_seq, f->first_size, f, hooks);
  }
}

// Search, grouping, filtering and sorting of one strand of one chunk.
void RunStages(Feature* f) {
  static int stage_count = 0;
  ++stage_count;
  ScanHooks hooks;
  hooks.assemble = Assemble;
  hooks.progress = ProgressUpdate;
  Search(f, hooks);

  StageText(stage_count, "\n\n grouping   ....  ");
  if (f->list_MA_head) regroup_MA_list(f);
  StageText(stage_count, "finished\n");
  StageText(stage_count, " filtering   ...  ");
  if (f->list_MA_head)
    filter_MA_list(f, f->first_seq, gv_seq2->data.data(), gv_seq2->chunkstart.data(),
                   compute_MA_stats);
  StageText(stage_count, "finished\n");
  StageText(stage_count, " sorting   .....  ");
  if (f->list_MA_head) SortStrand_MAList(f);
  StageText(stage_count, "finished\n");

  const int64_t now = ProcessorClock();
  f->time_postproc += now - f->clock_last;
  f->clock_last = now;
}

void PrepareStrand(Feature* f, int32_t chunk, int32_t reverse, int32_t t1, int32_t t2) {
  const SeqData& s1 = *gv_seq1;
  f->list_MA_head = f->list_MA_tail = nullptr;
  f->scan_pos = 0;
  f->chunk2_index = 0;
  f->first_offset = 0;
  f->dots_done = 0;
  f->ungapped_threshold = t1;
  f->gapped_threshold = t2;
  const uint8_t* letters = reverse ? s1.data_rev.data() : s1.data.data();
  f->first_seq = letters + s1.chunkstart[chunk];
  f->first_size = s1.chunksize[chunk];
  f->reverse = reverse;
  f->chunk1_index = chunk;
}

void ProcessChunk(int32_t c) {
  const int32_t m = SearchSpaceM(gv_seq1->chunksize[c], gv_seq1->size);
  const int32_t n = SearchSpaceN(gv_seq2->size);
  const int32_t t1 = computeScoreThreshold(gp_K, gp_lambda, m, n, std::max(gp_evalue, 10.0));
  const int32_t t2 = computeScoreThreshold(gp_K, gp_lambda, m, n, gp_evalue);
  Feature* fwd = gv_feature_fwd.get();
  Feature* rev = gv_feature_rev.get();
  if (gp_reverse == 0 || gp_reverse == 2) {
    PrepareStrand(fwd, c, 0, t1, t2);
    RunStages(fwd);
    if (fwd->ungapped_threshold != t1) NoteUngappedLimitReached();
  }
  if (gp_reverse == 1 || gp_reverse == 2) {
    PrepareStrand(rev, c, 1, t1, t2);
    RunStages(rev);
    if (rev->ungapped_threshold != t1) NoteUngappedLimitReached();
  }
  MA* head = nullptr;
  MA* tail = nullptr;
  MergeSort_forward_reverse(fwd, rev, head, tail);
  if (gp_sort_rule >= 5) RadixSort_MAList(head, tail, 1073741824, 1);
  MergeSort_MALists(head, tail);
}

}  // namespace

int VrimMain(int argc, char** argv) {
  // The error stream is written in blocks and flushed after each progress dot.
  static char err_buffer[1 << 16];
  std::setvbuf(stderr, err_buffer, _IOFBF, sizeof err_buffer);
  // A closed pipe and the file-size limit come back as write errors: the end-of-run check
  // then ends a closed pipe on the result stream by SIGPIPE and reports every other error.
  // A closed pipe on the error stream loses the messages, not the results.
  SetUpProcess();

  ComputeScoreMatrix();
  ReadArguments(argc, argv);
  if (!gv_output_request.empty()) OpenResultFile(gv_output_request, gv_filename, gv_nb_files);
  CheckSeedTableLimits(gp_reverse == 2 ? 2 : 1);

  ComputeSensitivity(gp_motif_weight[0]);
  initialise_deltashift();

  ReadInputs();
  int32_t first_chunk = 0;
  int32_t end_chunk = 0;
  ChooseChunkRange(first_chunk, end_chunk);
  CheckSizes();
  const ProfileInputs profile_inputs = SnapshotProfileInputs(*gv_seq1, *gv_seq2);
  const int matrix_changed = SetUpStatistics();
  if (SavingRunProfile()) return SaveRunProfile(profile_inputs, matrix_changed);

  SeqData& s1 = *gv_seq1;
  if (gp_reverse == 1 || gp_reverse == 2)
    CreateDataReverseComplement(s1.data.data(), s1.size, s1.nbchunks, s1.chunksize.data(),
                                s1.chunkstart.data(), s1.data_rev);

  const std::time_t start = std::time(nullptr);
  InitFeature(gv_feature_fwd);
  InitFeature(gv_feature_rev);
  // However the run ends, the strand records' chain lists go before the records themselves
  // are destroyed at exit, so that nothing they own is left unreachable.
  std::atexit([] {
    ReleaseTupleLists(gv_feature_fwd.get());
    ReleaseTupleLists(gv_feature_rev.get());
  });
  const int64_t clock0 = ProcessorClock();
  gv_feature_fwd->clock_last = gv_feature_rev->clock_last = clock0;

  for (int32_t c = first_chunk; c < end_chunk; ++c) ProcessChunk(c);
  WarnProfileCoupling();

  if (gp_sort_rule == 4 || gp_sort_rule == 6 || gp_sort_rule == 8) {
    if (gp_sort_rule == 6) gp_chunk_key = key_first_chunk;
    RadixSort_MAList(gv_MA_list_head, gv_MA_list_tail, 1073741824, 1);
  }
  display_MA_list(gv_MA_list_head);
  CloseResultStream(gv_output_name);
  if (!gp_output_options.dotplot.empty())
    WriteDotplotFile(gp_output_options.dotplot, gv_MA_list_head, gp_nbO);
  gv_realtime_spent = static_cast<int32_t>(std::time(nullptr) - start);

  PrintFileSummary();
  PrintStatisticsReport();
  std::fflush(nullptr);
  return 0;
}

}  // namespace vrim
