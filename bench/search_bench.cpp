// Times the whole search (index, scan, assembly of the chains) of one FASTA file against
// itself on both strands, and reports the peak memory.
//   search_bench [file.fa ...]   (default: the lambda genome and H. pylori G27)
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "assembly/assemble.h"
#include "main/strand.h"
#include "search/scan.h"
#include "seed/seeds.h"
#include "sequence/score_matrix.h"
#include "sequence/seqdata.h"
#include "stats/karlin.h"
#include "stats/sensitivity.h"

namespace {

using namespace vrim;

// Linux gives ru_maxrss in kilobytes. It is the high-water mark of the whole process, so the
// figure for a later file also covers the files before it.
long PeakKb() {
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  return ru.ru_maxrss;
}

// Adapter from the scan's callback to Assemble. The untyped strand pointer must be the one Bench
// stores in hooks.strand, since it is cast back to Strand without a check; the unnamed argument is
// ignored.
int AssembleChain(TupleList* chain, int32_t, const uint8_t* first, int32_t first_len,
                  const uint8_t* second, int32_t second_len, void* strand) {
  return Assemble(chain, first, first_len, second, second_len,
                  static_cast<Strand*>(strand)->ForAssembly());
}

// Needs opt and run as main prepares them, and replaces the sequence pointers, frequencies and
// score matrix in run for each file. Loading and statistics stay outside the timed part.
void Bench(const Options& opt, RunContext& run, const std::string& name) {
  SeqData seq;
  CreateData(name, seq);
  // Must come before the scans, because the second strand reads its letters from data_rev.
  CreateDataReverseComplement(seq.data.data(), seq.size, seq.nbchunks, seq.chunksize.data(),
                              seq.chunkstart.data(), seq.data_rev);
  run.gv_seq1 = run.gv_seq2 = &seq;
  // The file is compared with itself, so the same letter counts serve for both sides.
  computeBaseFrequencies(seq.nuc_count, seq.nuc_count, run.gv_base_freq);
  computePairProbabilities(run.gv_base_freq, run.gv_pair_prob);
  std::copy(&opt.gv_score_matrix_given[0][0], &opt.gv_score_matrix_given[0][0] + 32 * 32,
            &run.gv_score_matrix[0][0]);
  // The order matters: K is computed from lambda, and the threshold from both.
  const double lambda = computeLambda(run.gv_pair_prob, run.gv_score_matrix);
  const double K = computeK(run.gv_pair_prob, run.gv_score_matrix, lambda);
  const int32_t t1 = computeScoreThreshold(K, lambda, seq.size, seq.size, 10.0);

  // One Strand per direction lives through all chunks, so the counters printed below are totals
  // for the file.
  std::unique_ptr<Strand> fwd = MakeStrand(run);
  std::unique_ptr<Strand> rev = MakeStrand(run);

  const auto t0 = std::chrono::steady_clock::now();
  for (int32_t c = 0; c < seq.nbchunks; ++c) {
    for (int strand = 0; strand < 2; ++strand) {
      Strand& s = strand ? *rev : *fwd;
      ScanState& f = s.scan;
      ScanHooks hooks;
      hooks.assemble = AssembleChain;
      hooks.strand = &s;
      // Each pass starts with an empty MA list and with the scan positions at zero; the counters
      // are left alone.
      s.assembly.list_MA_head = s.assembly.list_MA_tail = nullptr;
      f.scan_pos = f.chunk2_index = f.first_offset = 0;
      // Set again for each pass, so that every chunk and strand starts from the same threshold.
      s.limits.ungapped_threshold = t1;
      // Each chunk is reverse-complemented in place of itself: chunk c begins at the same offset
      // in data_rev as in data.
      f.first_seq = (strand ? seq.data_rev.data() : seq.data.data()) + seq.chunkstart[c];
      f.first_size = seq.chunksize[c];
      f.reverse = strand;
      f.chunk1_index = c;
      // With several chunks, each is scanned against the whole file; a single one takes the self
      // scans, where the reverse case needs both the complemented and the forward letters.
      if (seq.nbchunks >= 2)
        ScanHitsChunks(f.first_seq, f.first_size, seq.data.data(), seq.size, seq.nbchunks,
                       seq.chunksize.data(), seq.chunkstart.data(), s.ForScan(), hooks);
      else if (strand)
        ScanHitsSelfReverse(f.first_seq, seq.data.data(), f.first_size, s.ForScan(), hooks);
      else
        ScanHitsSelf(f.first_seq, f.first_size, s.ForScan(), hooks);
    }
  }
  // This is elapsed time, while the cpu line further down sums the counters of both strands and
  // scales them from microseconds.
  const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  std::printf("%s: %ld letters, %ld chunk(s), ungapped threshold %ld\n", name.c_str(),
              static_cast<long>(seq.size), static_cast<long>(seq.nbchunks), static_cast<long>(t1));
  std::printf("  hits        f:%10lld r:%10lld\n",
              static_cast<long long>(fwd->counters.nb_single_hit),
              static_cast<long long>(rev->counters.nb_single_hit));
  std::printf("  chains      f:%10lld r:%10lld\n",
              static_cast<long long>(fwd->counters.nb_chains_built),
              static_cast<long long>(rev->counters.nb_chains_built));
  std::printf("  alignments  f:%10lld r:%10lld\n",
              static_cast<long long>(fwd->counters.nb_align_detected),
              static_cast<long long>(rev->counters.nb_align_detected));
  std::printf("  cpu: index %.2f s, scan %.2f s, assembly %.2f s\n",
              (fwd->counters.time_preproc + rev->counters.time_preproc) / 1e6,
              (fwd->counters.time_hits + rev->counters.time_hits) / 1e6,
              (fwd->counters.time_align + rev->counters.time_align) / 1e6);
  std::printf("  search: %.3f s, peak memory %.1f MB\n", secs, PeakKb() / 1024.0);
}

}  // namespace

// The setup that does not depend on a sequence is done once and shared by all files.
// ComputeScoreMatrix has to run before Bench, which copies its matrix into run.
int main(int argc, char** argv) {
  Options opt;
  ComputeScoreMatrix(opt);
  RunContext run;
  run.opt = &opt;
  BuildSeedLayouts(opt, run.gv_seed_layout);
  ApplyLowercaseMasking(opt.gp_lowercase, run.code_nokey);
  ComputeSensitivity(opt, opt.gp_motif_weight[0], run);
  initialise_deltashift(run);
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) files.emplace_back(argv[i]);
  if (files.empty()) {
    files.emplace_back("/work/shared/data/lambda_virus.fa");
    // A non-empty copy in /tmp is reused; the redirection belongs to gzip alone, so a successful
    // test leaves that file untouched.
    if (std::system("test -s /tmp/hpylori_G27.fa || gzip -dc /work/shared/data/hpylori_G27.fa.gz"
                    " > /tmp/hpylori_G27.fa") != 0)
      return 1;
    files.emplace_back("/tmp/hpylori_G27.fa");
  }
  for (const std::string& f : files) Bench(opt, run, f);
  return 0;
}
