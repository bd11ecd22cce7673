// Hands finished chains of the run list to assembly and removes them.
#include <vector>

#include "search/scan.h"
#include "search/scan_internal.h"
#include "stats/sensitivity.h"

namespace vrim {

namespace {

// A chain leaves the scan: the diagonal cells that still name one of its tuples forget it,
// so that no later hit walks or extends a tuple that assembly has freed or moved into an MA.
void ForgetChain(const TupleList* chain) {
  const scan_internal::ActiveTables& t = scan_internal::gv_active_tables;
  if (!t.ptr) return;
  for (const Tuple* u = chain->tuples; u; u = u->next) {
    const int32_t c = u->diag & t.mask;
    uint64_t& word = t.live[c >> 6];
    const uint64_t bit = uint64_t{1} << (c & 63);
    if ((word & bit) && t.ptr[c] == u) word &= ~bit;
  }
}

// The cells ForgetChain will read for a chain a few places ahead in the run list: they lie
// at random in tables far larger than the caches.
void FetchChainCells(const TupleList* chain) {
  const scan_internal::ActiveTables& t = scan_internal::gv_active_tables;
  if (!t.ptr) return;
  for (const Tuple* u = chain->tuples; u; u = u->next) {
    const int32_t c = u->diag & t.mask;
    __builtin_prefetch(t.ptr + c);
    __builtin_prefetch(t.live + (c >> 6));
  }
}

// Forgets the chains of a flush before any of them is assembled (assembly reads and frees
// only the chain it is given, never the diagonal tables), fetching the cells of the chains
// a little ahead: they lie at random in tables far larger than the caches.
void ForgetChains(const std::vector<TupleList*>& chains) {
  constexpr size_t kAhead = 16;
  const size_t n = chains.size();
  for (size_t i = 0; i < n; ++i) {
    if (i + kAhead < n) FetchChainCells(chains[i + kAhead]);
    ForgetChain(chains[i]);
  }
}

std::vector<TupleList*>& FlushBatch() {
  static std::vector<TupleList*> batch;
  return batch;
}

void AssembleAndRemove(TupleList*& current, TupleList*& previous, TupleList*& tail,
                       const uint8_t* first, int32_t first_len, const uint8_t* second,
                       int32_t second_len, Feature* f, const ScanHooks& hooks) {
  if (hooks.assemble) hooks.assemble(current, first, first_len, second, second_len, f);
  RemoveTupleList(current, previous, tail);
}

}  // namespace

int FlushTupleLists(const uint8_t* first, int32_t first_len, const uint8_t* second,
                    int32_t second_len, int final, Feature* f, const ScanHooks& hooks) {
  if (!f->tl_head) return 0;
  TupleList* current = f->tl_head->next;
  TupleList* previous = f->tl_head;
  std::vector<TupleList*>& batch = FlushBatch();
  batch.clear();
  if (final) {
    for (TupleList* t = current; t; t = t->next) {
      if (t->tuples) batch.push_back(t);
      if (t->next) __builtin_prefetch(t->next->next);
    }
    ForgetChains(batch);
    while (current) {
      if (current->tuples) {
        AssembleAndRemove(current, previous, f->tl_tail, first, first_len, second, second_len, f,
                          hooks);
      } else {
        previous = current;
        current = current->next;
      }
    }
    return 0;
  }
  // Periodic: the sentinel is passed over first; the tail chain is never flushed here.
  TupleList* tail = f->tl_tail;
  if (f->tl_head == tail) return 0;
  int budget = 5;
  const int32_t bound = f->scan_pos - gv_rho_delta_1;
  auto is_alive = [bound](const TupleList* t) {
    for (const Tuple* u = t->tuples; u; u = u->next) {
      if (u->end_R >= bound) return true;
    }
    return false;
  };
  // First the chains this flush will assemble: the walk below passes over the same chains
  // in the same order, an assembled chain being followed by the one after it.
  {
    int left = budget;
    for (TupleList* t = current; t != tail; t = t->next) {
      // The next chain record is read while this chain's tuples are.
      __builtin_prefetch(t->next);
      if (!t->tuples) continue;
      if (is_alive(t)) {
        if (--left == 0) break;
      } else {
        batch.push_back(t);
      }
    }
  }
  ForgetChains(batch);
  while (current != tail) {
    if (!current->tuples) {
      previous = current;
      current = current->next;
      continue;
    }
    if (is_alive(current)) {
      if (--budget == 0) break;
      previous = current;
      current = current->next;
    } else {
      AssembleAndRemove(current, previous, tail, first, first_len, second, second_len, f, hooks);
    }
  }
  return 0;
}

}  // namespace vrim
