// The alignment record (MA) that post-processing and output work on.
#pragma once
#include <cstdint>

#include "assembly/assembly_state.h"
#include "search/tuple.h"

namespace vrim {

struct MA {
  MA* next;
  Tuple* tuples;  // own chain; diag no longer includes first_offset
  // The chain's last tuple, kept by whoever changes the chain's end (the grouping's link
  // search reads it for every MA of every pass); none: not known, walk the chain.
  Tuple* last_tuple;
  int32_t begin_L;
  int32_t begin_R;
  int32_t end_L;
  int32_t end_R;
  int32_t ext_score_begin;
  int32_t ext_score_end;
  int32_t score;
  float entropy;
  float mutual_information;
  int32_t mut_L[3];
  int32_t nb_ts;
  int32_t nb_tv;
  int32_t gap_cols;
  int32_t gap_cols_L;
  int32_t gap_cols_R;
  int32_t gap_open_L;
  int32_t gap_open_R;
  int32_t mut_R[3];
  int32_t chunk_L;
  int32_t chunk_R;
  uint8_t reverse;
};

MA* NewMA();
// Frees the record only.
void FreeMA(MA* ma);
// Frees the record and its tuple chain.
void FreeMAWithTuples(MA* ma);
// Frees every MA of the list head..tail with its tuples; the list is left empty.
void FreeMAList(MA*& head, MA*& tail);

MA* CreateMA(int32_t begin_L, int32_t begin_R, int32_t end_L, int32_t end_R,
             int32_t ext_score_begin, int32_t ext_score_end, TupleList* chain, Tuple* previous,
             Tuple* first, Tuple* last, int32_t score, double entropy, const ScanState& scan,
             AssemblyState& out, StrandCounters& counters);

}  // namespace vrim
