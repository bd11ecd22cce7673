// Hands finished chains of the run list to assembly and removes them.
#include <vector>

#include "search/scan.h"
#include "search/scan_internal.h"

namespace vrim {

namespace {

// A chain leaves the scan: the diagonal cells that still name one of its tuples forget it,
// so that no later hit walks or extends a tuple that assembly has freed or moved into an MA.
void ForgetChain(const ActiveTables& t, const TupleList* chain) {
  if (!t.ptr) return;
  for (const Tuple* u = chain->tuples; u; u = u->next) {
    const int32_t c = u->diag & t.mask;
    uint64_t& word = t.live[c >> 6];
    const uint64_t bit = uint64_t{1} << (c & 63);
    if ((word & bit) && t.ptr->Forget(c, u)) word &= ~bit;
  }
}

// The cells ForgetChain will read for a chain a few places ahead in the run list: they lie
// at random in tables far larger than the caches.
void FetchChainCells(const ActiveTables& t, const TupleList* chain) {
  if (!t.ptr) return;
  for (const Tuple* u = chain->tuples; u; u = u->next) {
    const int32_t c = u->diag & t.mask;
    __builtin_prefetch(t.ptr->SlotOf(c));
    __builtin_prefetch(t.live + (c >> 6));
  }
}

// Forgets the chains of a flush before any of them is assembled (assembly reads and frees
// only the chain it is given, never the diagonal tables), fetching the cells of the chains
// a little ahead: they lie at random in tables far larger than the caches.
// At the final flush every chain leaves, and the table of the cells' tuples is emptied
// through their tuples' cells; a periodic flush sweeps it.
void ForgetChains(const ActiveTables& t, const std::vector<TupleList*>& chains, bool final) {
  constexpr size_t kAhead = 16;
  const size_t n = chains.size();
  for (size_t i = 0; i < n; ++i) {
    if (i + kAhead < n) FetchChainCells(t, chains[i + kAhead]);
    ForgetChain(t, chains[i]);
  }
  if (!t.ptr) return;
  if (!final) {
    t.ptr->Sweep();
    return;
  }
  for (const TupleList* chain : chains) {
    for (const Tuple* u = chain->tuples; u; u = u->next) t.ptr->Drop(u->diag & t.mask);
  }
}

// Assembles and removes the chains of the flush in order; the chain before each one is
// then the one recorded with it, since the flushed chains between them are gone.
void AssembleAndRemove(const ScanState& sc, TupleList*& tail, const uint8_t* first,
                       int32_t first_len, const uint8_t* second, int32_t second_len,
                       const ScanHooks& hooks) {
  for (size_t k = 0; k < sc.flush_batch.size(); ++k) {
    TupleList* current = sc.flush_batch[k];
    TupleList* previous = sc.flush_before[k];
    if (hooks.assemble) hooks.assemble(current, first, first_len, second, second_len, hooks.strand);
    RemoveTupleList(current, previous, tail);
  }
}

}  // namespace

int FlushTupleLists(const uint8_t* first, int32_t first_len, const uint8_t* second,
                    int32_t second_len, int final, const ScanStrand& f, const ScanHooks& hooks) {
  ScanState& sc = *f.scan;
  if (!sc.tl_head) return 0;
  std::vector<TupleList*>& batch = sc.flush_batch;
  std::vector<TupleList*>& before = sc.flush_before;
  batch.clear();
  before.clear();
  // The last chain passed over that stays in the run list.
  TupleList* kept = sc.tl_head;
  if (final) {
    for (TupleList* t = sc.tl_head->next; t; t = t->next) {
      if (t->tuples) {
        batch.push_back(t);
        before.push_back(kept);
      } else {
        kept = t;
      }
      if (t->next) __builtin_prefetch(t->next->next);
    }
    ForgetChains(sc.active, batch, true);
    AssembleAndRemove(sc, sc.tl_tail, first, first_len, second, second_len, hooks);
    return 0;
  }
  // Periodic: the sentinel is passed over first; the tail chain is never flushed here.
  TupleList* tail = sc.tl_tail;
  if (sc.tl_head == tail) return 0;
  const int32_t bound = sc.scan_pos - f.run->gv_rho_delta_1;
  auto is_alive = [bound](const TupleList* t) {
    for (const Tuple* u = t->tuples; u; u = u->next) {
      if (u->end_R >= bound) return true;
    }
    return false;
  };
  // The chains this flush assembles: the finished ones up to the fifth alive chain. Assembly
  // reads and frees only the chain it is given, so the choice made here holds while the
  // chains go.
  int budget = 5;
  for (TupleList* t = sc.tl_head->next; t != tail; t = t->next) {
    // The next chain record is read while this chain's tuples are.
    __builtin_prefetch(t->next);
    if (t->tuples && !is_alive(t)) {
      batch.push_back(t);
      before.push_back(kept);
      continue;
    }
    if (t->tuples && --budget == 0) break;
    kept = t;
  }
  ForgetChains(sc.active, batch, false);
  AssembleAndRemove(sc, tail, first, first_len, second, second_len, hooks);
  return 0;
}

}  // namespace vrim
