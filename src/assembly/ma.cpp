// Alignment records: allocation from a pool and creation from a run of a chain's tuples.
#include "assembly/ma.h"

#include "base/alloc.h"
#include "base/shared_pool.h"

namespace vrim {

namespace {

// Alignments are made by assembly, which may run on a worker thread, and freed by grouping.
using MAPool = SharedPool<MA>;

}  // namespace

MA* NewMA() {
  return MAPool::Get("ma", "CreateMA()");
}

void FreeMA(MA* ma) {
  MAPool::Put(ma);
}

void FreeMAWithTuples(MA* ma) {
  FreeTupleChain(ma->tuples);
  MAPool::Put(ma);
}

void FreeMAList(MA*& head, MA*& tail) {
  for (MA* ma = head; ma;) {
    MA* next = ma->next;
    FreeMAWithTuples(ma);
    ma = next;
  }
  head = tail = nullptr;
}

MA* CreateMA(int32_t begin_L, int32_t begin_R, int32_t end_L, int32_t end_R,
             int32_t ext_score_begin, int32_t ext_score_end, TupleList* chain, Tuple* previous,
             Tuple* first, Tuple* last, int32_t score, double entropy, const ScanState& scan,
             AssemblyState& out, StrandCounters& counters) {
  MA* ma = NewMA();
  // Unlink first..last from the chain and take the tuples out of the scan's coordinates.
  if (previous)
    previous->next = last->next;
  else
    chain->tuples = last->next;
  last->next = nullptr;
  for (Tuple* t = first; t; t = t->next) t->diag -= scan.first_offset;

  ma->next = nullptr;
  ma->tuples = first;
  ma->last_tuple = last;
  ma->begin_L = begin_L;
  ma->begin_R = begin_R;
  ma->end_L = end_L;
  ma->end_R = end_R;
  ma->ext_score_begin = ext_score_begin;
  ma->ext_score_end = ext_score_end;
  ma->score = score;
  ma->entropy = static_cast<float>(entropy);
  ma->chunk_L = scan.chunk1_index;
  ma->chunk_R = scan.chunk2_index;
  ma->reverse = static_cast<uint8_t>(scan.reverse);

  if (out.list_MA_head)
    out.list_MA_tail->next = ma;
  else
    out.list_MA_head = ma;
  out.list_MA_tail = ma;
  counters.nb_align_detected += 1;
  return ma;
}

}  // namespace vrim

namespace vrim {

void initialise_aligment(int32_t size, AssemblyState& a) {
  Allocate("feature->buffer01", "initialise_aligment()",
           [&] { a.buffer01.assign(static_cast<size_t>(size) + 1, 0); });
}

}  // namespace vrim
