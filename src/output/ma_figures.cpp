/*
 * Gathers in one struct what the writers print about an MA, so that all formats share the same
 * coordinates and statistics. The struct borrows the MA, the run and the texts, which must outlive
 * it.
 */
#include "output/ma_figures.h"

#include "stats/karlin.h"
#include "stats/search_space.h"

namespace vrim {

MaFigures ComputeFigures(const MA* ma, const RunContext& run) {
  MaFigures f{};
  f.ma = ma;
  f.run = &run;
  f.s1 = run.gv_seq1;
  f.s2 = run.gv_seq2;
  const SeqData& s1 = *run.gv_seq1;
  const SeqData& s2 = *run.gv_seq2;
  f.cl = ma->chunk_L;
  f.cr = ma->chunk_R;
  f.S = s1.chunksize[f.cl];
  f.bL = ma->begin_L;
  f.eL = ma->end_L;
  f.bR = ma->begin_R;
  f.eR = ma->end_R;
  f.lenL = f.eL - f.bL;
  f.lenR = f.eR - f.bR;
  f.rev = ma->reverse != 0;
  const int32_t m = SearchSpaceM(run, s1.chunksize[f.cl], s1.size);
  f.evalue = computeEvalue(run.gp_K, run.gp_lambda, m, SearchSpaceN(run, s2.size), ma->score);
  f.bitscore = computeBitscore(run.gp_K, run.gp_lambda, ma->score);
  f.mismatches = long{ma->nb_ts} + ma->nb_tv;
  f.gap_cols = ma->gap_cols;
  // The divisor is twice the column count, hence the factor 2. Lengths 50 and 48 with 2 gap
  // columns and 3 mismatches give 100 - 100 * 10 / 100 = 90.
  f.identity = 100 + 100 * (-2.0 * (f.mismatches + f.gap_cols) /
                            static_cast<double>(f.gap_cols + f.lenL + f.lenR));
  f.fwd_begin_L = f.rev ? f.S - f.eL : f.bL;
  f.fwd_end_L = f.rev ? f.S - f.bL : f.eL;
  f.first_text = (f.rev ? s1.data_rev.data() : s1.data.data()) + s1.chunkstart[f.cl];
  f.second_text = s2.data.data() + s2.chunkstart[f.cr];
  return f;
}

}  // namespace vrim
