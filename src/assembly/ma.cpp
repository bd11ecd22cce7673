// Alignment records: allocation from a pool and creation from a run of a chain's tuples.
#include "assembly/ma.h"

#include "base/record_pool.h"

namespace vrim {

namespace {

RecordPool<MA>& MAPool() {
  static RecordPool<MA> pool;
  return pool;
}

}  // namespace

MA* NewMA() {
  return MAPool().Get("ma", "CreateMA()");
}

void FreeMA(MA* ma) {
  MAPool().Put(ma);
}

void FreeMAWithTuples(MA* ma) {
  FreeTupleChain(ma->tuples);
  MAPool().Put(ma);
}

MA* CreateMA(int32_t begin_L, int32_t begin_R, int32_t end_L, int32_t end_R,
             int32_t ext_score_begin, int32_t ext_score_end, TupleList* chain, Tuple* previous,
             Tuple* first, Tuple* last, int32_t score, double entropy, Feature* f) {
  MA* ma = NewMA();
  // Unlink first..last from the chain and take the tuples out of the scan's coordinates.
  if (previous)
    previous->next = last->next;
  else
    chain->tuples = last->next;
  last->next = nullptr;
  for (Tuple* t = first; t; t = t->next) t->diag -= f->first_offset;

  ma->next = nullptr;
  ma->tuples = first;
  ma->begin_L = begin_L;
  ma->begin_R = begin_R;
  ma->end_L = end_L;
  ma->end_R = end_R;
  ma->ext_score_begin = ext_score_begin;
  ma->ext_score_end = ext_score_end;
  ma->score = score;
  ma->entropy = static_cast<float>(entropy);
  ma->chunk_L = f->chunk1_index;
  ma->chunk_R = f->chunk2_index;
  ma->reverse = static_cast<uint8_t>(f->reverse);

  if (f->list_MA_head)
    f->list_MA_tail->next = ma;
  else
    f->list_MA_head = ma;
  f->list_MA_tail = ma;
  f->nb_align_detected += 1;
  return ma;
}

}  // namespace vrim
