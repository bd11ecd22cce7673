// The derived figures of one MA that every output format prints from.
#pragma once
#include <cstdint>

#include "assembly/ma.h"
#include "sequence/run_context.h"
#include "sequence/seqdata.h"

namespace vrim {

struct MaFigures {
  const MA* ma;
  const RunContext* run;
  const SeqData* s1;  // first (indexed) record
  const SeqData* s2;  // second (scanned) record
  int32_t cl, cr;     // chunk_L, chunk_R
  long S;             // length of chunk cl
  long bL, eL, bR, eR;
  long lenL, lenR;
  bool rev;
  double evalue, bitscore;
  long mismatches, gap_cols;
  double identity;
  // First-file range on the forward strand, 0-based, end excluded.
  long fwd_begin_L, fwd_end_L;
  // The texts the MA's coordinates index: the first record's strand of the MA and the
  // second record, each from its chunk's start.
  const uint8_t* first_text;
  const uint8_t* second_text;

  long align_len() const { return (lenL + lenR + gap_cols) / 2; }
  long aligned_pairs() const { return (lenL + lenR - gap_cols) / 2; }
  long identical_pairs() const { return aligned_pairs() - mismatches; }
  long gap_openings() const { return long{ma->gap_open_L} + ma->gap_open_R; }
};

// Figures of ma in the run's records, E-value over the run's search space.
MaFigures ComputeFigures(const MA* ma, const RunContext& run);

}  // namespace vrim
