// Ungapped segments on one diagonal (tuples), their chains, and the -O limit.
#pragma once
#include <cstdint>

#include "seed/feature.h"

namespace vrim {

// -O: number of assembled alignments of one score class before the threshold rises.
inline int32_t gp_nbO = 1000000;

struct Tuple {
  Tuple* next;
  int32_t end_R;  // exclusive end on the second sequence
  int32_t diag;   // second position - first position (+ first_offset while in a scan)
  int32_t size;
};

struct TupleList {
  TupleList* next;
  Tuple* tuples;
};

// Records from the pools; var/fn name the allocation in a failure message.
Tuple* CreateTuple(const char* var = "__tuple_tmp__", const char* fn = "CreateTuple()");
void FreeTuple(Tuple* t);
// Frees t and every tuple after it.
void FreeTupleChain(Tuple* t);
TupleList* CreateTupleList(const char* var = "tl", const char* fn = "CreateTupleList()");

// Frees current with its tuples, links previous to what followed, sets current to the
// list after previous, and moves tail back to previous when current was the tail.
void RemoveTupleList(TupleList*& current, TupleList*& previous, TupleList*& tail);
// Frees every chain of f's run list, the empty first one included (end of the run).
void ReleaseTupleLists(Feature* f);
// Frees first..last and links previous (or list->tuples) to what followed last.
void FreeTuples(TupleList* list, Tuple* previous, Tuple* first, Tuple* last);
// Counts one assembled score; raises ungapped_threshold under the -O rule.
void UpdateTUcount(Feature* f, int32_t score);
void PrintTuple(const Tuple* t);

}  // namespace vrim
