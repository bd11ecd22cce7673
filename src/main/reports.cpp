/*
 * Prints the run's settings and its closing statistics as text on the error stream, apart from the
 * results. Both reports take a read-only DriverContext and combine the options with values held in
 * the run state, so those values must be filled in before the call. The file summary covers
 * inputs, seeds and scoring; the statistics report covers the statistical parameters, the counters
 * of the two strands and the time spent. Small helpers keep the forward, reverse and total columns
 * aligned.
 */
#include "main/reports.h"

#include <cstdint>
#include <cstdio>

#include "main/run_profile.h"
#include "main/run_state.h"

namespace vrim {
namespace {

// Each file owns four consecutive frequencies, of which the middle two are added: entries 1 and 2
// for file 0, 5 and 6 for file 1. They are fractions, so 0.20 and 0.21 give 41.
double GcPercent(const double gv_base_freq[8], int file) {
  return (gv_base_freq[4 * file + 1] + gv_base_freq[4 * file + 2]) * 100;
}

void PrintFirstFile(const DriverContext& d) {
  const Options& opt = d.opt;
  const SeqData& s1 = *d.run.gv_seq1;
  std::fputs(opt.gv_nb_files == 2 ? "  first DNA file : " : "  DNA file : ", stderr);
  // The selected chunk counts from 1, with 0 meaning the whole file, hence the - 1 when indexing
  // chunksize. Only the size narrows to the chunk; the GC share comes from the same frequencies in
  // both branches.
  if (opt.gp_selected_chunk > 0) {
    std::fprintf(stderr, "\"%s\", %ld chunk(s), selected chunk: %ld (size : %ld bp, GC: %2.2f%%)\n",
                 opt.gv_filename[0].c_str(), long{s1.nbchunks}, long{opt.gp_selected_chunk},
                 long{s1.chunksize[opt.gp_selected_chunk - 1]}, GcPercent(d.run.gv_base_freq, 0));
  } else {
    std::fprintf(stderr, "\"%s\", %ld chunk(s), (overall size : %ld bp, GC: %2.2f%%)\n",
                 opt.gv_filename[0].c_str(), long{s1.nbchunks}, long{s1.size},
                 GcPercent(d.run.gv_base_freq, 0));
  }
}

// One counter line: forward, reverse and their sum.
void CounterLine(const char* label, int64_t f, int64_t r) {
  // The label is printed as it is, so callers pad their labels to one length to keep the columns
  // in line. The casts make the 64-bit counters match %ld.
  std::fprintf(stderr, "  %s =   f:%10ld   r:%10ld   total:%10ld \n", label, long(f), long(r),
               long(f + r));
}

// Times come in as microseconds and are shown in seconds. With f = 2000000, r = 1000000 and all =
// 8000000 the line shows 2.00s, 1.00s, 3.00s and [37%], the fraction of a percent being cut off.
// The tiny term added to all avoids a division by zero when no time was recorded, which then gives
// 0%.
void TimeLine(const char* label, int64_t f, int64_t r, double all) {
  const double sum = static_cast<double>(f + r);
  std::fprintf(stderr, "  %s cpu-time =   f:%9.2fs   r:%9.2fs   total:%9.2fs [%ld%%]\n", label,
               static_cast<double>(f) / 1e6, static_cast<double>(r) / 1e6, sum / 1e6,
               static_cast<long>(sum / (all + 1e-6) * 100));
}

}  // namespace

void PrintFileSummary(const DriverContext& d) {
  const Options& opt = d.opt;
  std::fputs("\n", stderr);
  std::fputs("-------------------------------------------------------------------------------\n",
             stderr);
  PrintFirstFile(d);
  // The second sequence is dereferenced only under this test, so a run on one file need not have
  // it.
  if (opt.gv_nb_files == 2) {
    const SeqData& s2 = *d.run.gv_seq2;
    std::fputs("  second DNA file : ", stderr);
    std::fprintf(stderr, "\"%s\"  %ld chunk(s), (overall size : %ld bp,  GC: %2.2f%%)\n\n",
                 opt.gv_filename[1].c_str(), long{s2.nbchunks}, long{s2.size},
                 GcPercent(d.run.gv_base_freq, 1));
  }
  PrintRunProfileLine(d);
  std::fputs("* Parameters\n", stderr);
  for (int i = 0; i < opt.gp_nb_motifs; ++i)
    std::fprintf(stderr, "  seed[%ld]: pattern = \"%s\", weight = %ld bits, span = %ld bases\n",
                 long{i}, opt.gp_motif[i].c_str(), long{opt.gp_motif_weight[i]},
                 long{opt.gp_motif_span[i]});
  // The scout carries its own options, so its seeds are listed apart and numbered from 0 again;
  // without a scout nothing is printed.
  if (d.scout) {
    const Options& scout = d.scout->opt;
    for (int i = 0; i < scout.gp_nb_motifs; ++i)
      std::fprintf(stderr,
                   "  scout seed[%ld]: pattern = \"%s\", weight = %ld bits, span = %ld bases\n",
                   long{i}, scout.gp_motif[i].c_str(), long{scout.gp_motif_weight[i]},
                   long{scout.gp_motif_span[i]});
  }
  std::fprintf(stderr,
               " original substitution costs (match,mismatch,transition,other) = "
               "%ld,%ld,%ld,%ld\n",
               long{opt.gp_costs[0]}, long{opt.gp_costs[1]}, long{opt.gp_costs[2]},
               long{opt.gp_costs[3]});
  // The costs above are read from the options, while this is the run's own 4 by 4 matrix, printed
  // one row to a line.
  for (int a = 0; a < 4; ++a)
    std::fprintf(stderr, "\t%2ld,%2ld,%2ld,%2ld\n", long{d.run.gv_score_matrix[a][0]},
                 long{d.run.gv_score_matrix[a][1]}, long{d.run.gv_score_matrix[a][2]},
                 long{d.run.gv_score_matrix[a][3]});
  std::fprintf(stderr, "  gap costs (open,extend) = %ld,%ld\n", long{opt.gp_gap_open},
               long{opt.gp_gap_extend});
  std::fprintf(stderr, "  x-drop cost = %ld\n", long{opt.gp_xdrop});
  std::fprintf(stderr, "  mutation rate = %ld%%\n", long{opt.gp_mutations});
  std::fprintf(stderr, "  indels rate = %ld%%\n", long{opt.gp_indels});
  std::fprintf(stderr, "  tolerance  = %ld%%\n", long{opt.gp_alpha});
}

// Both strand records are dereferenced whatever strands were processed, so fwd and rev must both
// be set before the call.
void PrintStatisticsReport(const DriverContext& d) {
  const Options& opt = d.opt;
  const StrandCounters& f = d.fwd->counters;
  const StrandCounters& r = d.rev->counters;
  std::fputs("* Statistical parameters\n", stderr);
  std::fprintf(stderr, "  lambda = %g\n", d.run.gp_lambda);
  std::fprintf(stderr, "  K      = %g\n", d.run.gp_K);
  std::fprintf(stderr, "  rho    = %ld\n", long{d.run.gv_rho});
  std::fprintf(stderr, "  delta  = %ld\n", long{d.run.gv_delta});
  // Without a single hit on either strand, the counters and cpu times are left out; hits on one
  // strand are enough to print both columns.
  if (f.nb_single_hit + r.nb_single_hit != 0) {
    std::fputs("  ----\n", stderr);
    CounterLine("# keys removed    ", f.nb_keys_removed, r.nb_keys_removed);
    std::fputs("  -\n", stderr);
    CounterLine("# single hit      ", f.nb_single_hit, r.nb_single_hit);
    // The tests and extensions of single hits are listed only under hit criterion 1, which also
    // changes the label of the hit time below.
    if (opt.gp_hitcriterion == 1) {
      CounterLine("# single hit tests", f.nb_single_hit_tests, r.nb_single_hit_tests);
      CounterLine("# single hit ext.s", f.nb_single_hit_exts, r.nb_single_hit_exts);
    }
    CounterLine("# chains built    ", f.nb_chains_built, r.nb_chains_built);
    CounterLine("# align. detected ", f.nb_align_detected, r.nb_align_detected);
    std::fputs("  -\n", stderr);
    CounterLine("# grouping tests  ", f.nb_grouping_tests, r.nb_grouping_tests);
    CounterLine("# align. linked   ", f.nb_align_linked, r.nb_align_linked);
    CounterLine("# align. postpros ", f.nb_align_postpros, r.nb_align_postpros);
    std::fputs("  ----\n", stderr);
    // The sum of all four phases over both strands is the common base of the percentages, so each
    // line shows its phase's share of the cpu time measured, not of the real time printed at the
    // end.
    const double all =
        static_cast<double>(f.time_preproc + r.time_preproc + f.time_hits + r.time_hits +
                            f.time_align + r.time_align + f.time_postproc + r.time_postproc);
    TimeLine("pre-proc.", f.time_preproc, r.time_preproc, all);
    TimeLine(opt.gp_hitcriterion == 1 ? "ch./hit. " : "chain.   ", f.time_hits, r.time_hits, all);
    TimeLine("align.   ", f.time_align, r.time_align, all);
    TimeLine("post-pro.", f.time_postproc, r.time_postproc, all);
  }
  // Outside the condition above, so the real time is reported even for a run with no hits.
  std::fputs("  ----\n", stderr);
  std::fprintf(stderr, "     real-time spent = %ds\n", d.gv_realtime_spent);
}

}  // namespace vrim
