// Hands finished chains of the run list to assembly and removes them.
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

void AssembleAndRemove(TupleList*& current, TupleList*& previous, TupleList*& tail,
                       const uint8_t* first, int32_t first_len, const uint8_t* second,
                       int32_t second_len, Feature* f, const ScanHooks& hooks) {
  ForgetChain(current);
  if (hooks.assemble) hooks.assemble(current, first, first_len, second, second_len, f);
  RemoveTupleList(current, previous, tail);
}

}  // namespace

int FlushTupleLists(const uint8_t* first, int32_t first_len, const uint8_t* second,
                    int32_t second_len, int final, Feature* f, const ScanHooks& hooks) {
  if (!f->tl_head) return 0;
  TupleList* current = f->tl_head->next;
  TupleList* previous = f->tl_head;
  if (final) {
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
  while (current != tail) {
    if (!current->tuples) {
      previous = current;
      current = current->next;
      continue;
    }
    bool alive = false;
    for (const Tuple* u = current->tuples; u; u = u->next) {
      if (u->end_R >= bound) {
        alive = true;
        break;
      }
    }
    if (alive) {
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
