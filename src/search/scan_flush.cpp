// Hands finished chains of the run list to assembly and removes them.
#include <vector>

#include "search/scan.h"
#include "search/scan_internal.h"

namespace vrim {

namespace {

// A chain leaves the scan: the diagonal cells that still name one of its tuples forget it,
// so that no later hit walks or extends a tuple that assembly has freed or moved into an MA.
// Returns the chain's tuples, counted on the way (the assembly hook gets the count: the
// tuples are far from the caches by the time the chain is handed over).
int32_t ForgetChain(const ActiveTables& t, const TupleList* chain) {
  int32_t n = 0;
  if (!t.ptr) {
    for (const Tuple* u = chain->tuples; u; u = u->next) ++n;
    return n;
  }
  for (const Tuple* u = chain->tuples; u; u = u->next) {
    ++n;
    t.ptr->ForgetNamed(u->diag & t.mask, u);
  }
  return n;
}

// The cells ForgetChain will read for a chain a few places ahead in the run list: they lie
// at random in tables far larger than the caches. Inlined: a routine that only fetches has
// no effect the compiler must keep, and its calls are dropped.
__attribute__((always_inline)) inline void FetchChainCells(const ActiveTables& t,
                                                           const TupleList* chain) {
  if (!t.ptr) return;
  for (const Tuple* u = chain->tuples; u; u = u->next) {
    const int32_t c = u->diag & t.mask;
    __builtin_prefetch(t.ptr->SlotOf(c));
    __builtin_prefetch(t.ptr->LiveBitOf(c));
  }
}

// The final flush: every chain leaves, and the table of the cells' tuples is emptied
// through their tuples' cells. The cells of the chains a little ahead are fetched: they lie
// at random in tables far larger than the caches.
void ForgetAll(const ActiveTables& t, const std::vector<TupleList*>& chains,
               std::vector<int32_t>& tuples) {
  constexpr size_t kAhead = 16;
  const size_t n = chains.size();
  tuples.resize(n);
  for (size_t i = 0; i < n; ++i) {
    if (i + kAhead < n) FetchChainCells(t, chains[i + kAhead]);
    tuples[i] = ForgetChain(t, chains[i]);
  }
  if (!t.ptr) return;
  for (const TupleList* chain : chains) {
    for (const Tuple* u = chain->tuples; u; u = u->next) t.ptr->Drop(u->diag & t.mask);
  }
  // What the periodic flushes left for a sweep (LiveTuples::SweepAfterFlush): entries of
  // chains gone before, none of them live.
  if (t.ptr->size()) t.ptr->Sweep();
}

// The periodic flush's walk of the run list, each chain decided on (finished or alive), and
// a finished one forgotten, assembled and removed at once, while its tuples are in the
// caches. The stages ahead of it read the chain records, fetch the first tuples and the
// second ones, then the cells the tuples name, and, when the scan's thread assembles, the
// letters assembly reads first: all of them lie at random in memory far larger than the
// caches.
class RunListWalk {
 public:
  static constexpr int32_t kRing = 32;         // power of 2, above kRecordAhead
  static constexpr int32_t kRecordAhead = 28;  // chains entered (the next record fetched)
  static constexpr int32_t kTupleAhead = 20;   // first tuple fetched
  static constexpr int32_t kSecondAhead = 14;  // second tuple fetched
  static constexpr int32_t kCellAhead = 8;     // tuples walked, their cells fetched
  static constexpr int32_t kLettersAhead = 2;  // first letters fetched

  // letters: fetch the letters of first and second (scan offset off) for assembly.
  RunListWalk(const ActiveTables& t, TupleList* first_chain, const TupleList* end, bool letters,
              const uint8_t* first, const uint8_t* second, int32_t off)
      : tables_(t),
        next_(first_chain),
        end_(end),
        letters_(letters),
        first_(first),
        second_(second),
        off_(off) {
    for (int32_t i = 0; i < kRecordAhead; ++i) Enter();
    for (int32_t i = 0; i < kTupleAhead; ++i) FetchTuple(i);
    for (int32_t i = 0; i < kSecondAhead; ++i) FetchSecond(i);
    for (int32_t i = 0; i < kCellAhead; ++i) FetchCells(i);
    for (int32_t i = 0; i < kLettersAhead; ++i) FetchLetters(i);
  }
  // The chain at walk position i (null: the end), with the stages ahead of it advanced.
  TupleList* At(int32_t i) {
    Enter();
    FetchTuple(i + kTupleAhead);
    FetchSecond(i + kSecondAhead);
    FetchCells(i + kCellAhead);
    FetchLetters(i + kLettersAhead);
    return i < entered_ ? ring_[i & (kRing - 1)] : nullptr;
  }

 private:
  void Enter() {
    if (next_ == end_) return;
    TupleList* c = next_;
    ring_[entered_++ & (kRing - 1)] = c;
    next_ = c->next;
    __builtin_prefetch(next_);
  }
  __attribute__((always_inline)) void FetchTuple(int32_t i) const {
    if (i < entered_) __builtin_prefetch(ring_[i & (kRing - 1)]->tuples);
  }
  __attribute__((always_inline)) void FetchSecond(int32_t i) const {
    if (i >= entered_) return;
    const Tuple* t = ring_[i & (kRing - 1)]->tuples;
    if (t && t->next) __builtin_prefetch(t->next);
  }
  __attribute__((always_inline)) void FetchCells(int32_t i) const {
    if (i < entered_) FetchChainCells(tables_, ring_[i & (kRing - 1)]);
  }
  __attribute__((always_inline)) void FetchLetters(int32_t i) const {
    if (!letters_ || i >= entered_) return;
    const Tuple* t = ring_[i & (kRing - 1)]->tuples;
    FetchHeadLetters(t, first_, second_, off_);
    FetchSecondLetters(t, first_, second_, off_);
  }

  const ActiveTables& tables_;
  TupleList* next_;
  const TupleList* end_;
  const bool letters_;
  const uint8_t* first_;
  const uint8_t* second_;
  const int32_t off_;
  TupleList* ring_[kRing];
  int32_t entered_ = 0;
};

// Assembles and removes the chains of the flush in order; the chain before each one is
// then the one recorded with it, since the flushed chains between them are gone.
void AssembleAndRemove(const ScanState& sc, TupleList*& tail, const uint8_t* first,
                       int32_t first_len, const uint8_t* second, int32_t second_len,
                       const ScanHooks& hooks) {
  // The chain records, their first tuples and the letters assembly reads first lie at
  // random in memory far larger than the caches: each is fetched a few chains ahead.
  constexpr size_t kRecordAhead = 8;
  constexpr size_t kTupleAhead = 5;
  constexpr size_t kLettersAhead = 2;
  const std::vector<TupleList*>& batch = sc.flush_batch;
  const size_t n = batch.size();
  for (size_t k = 0; k < n; ++k) {
    if (k + kRecordAhead < n) __builtin_prefetch(batch[k + kRecordAhead]);
    if (hooks.assembles_here) {
      if (k + kTupleAhead < n) __builtin_prefetch(batch[k + kTupleAhead]->tuples);
      if (k + kLettersAhead < n)
        FetchHeadLetters(batch[k + kLettersAhead]->tuples, first, second, sc.first_offset);
    }
    TupleList* current = batch[k];
    TupleList* previous = sc.flush_before[k];
    if (hooks.assemble)
      hooks.assemble(current, sc.flush_tuples[k], first, first_len, second, second_len,
                     hooks.strand);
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
    ForgetAll(sc.active, batch, sc.flush_tuples);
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
  // reads and frees only the chain it is given, never the diagonal tables or the chains
  // after it, so each finished chain goes at once: its cells forget it, then it is
  // assembled and removed (the chain before it is then the last one kept).
  int budget = 5;
  RunListWalk walk(sc.active, sc.tl_head->next, tail, hooks.assembles_here, first, second,
                   sc.first_offset);
  for (int32_t i = 0;; ++i) {
    TupleList* t = walk.At(i);
    if (!t) break;
    if (t->tuples && !is_alive(t)) {
      const int32_t tuples = ForgetChain(sc.active, t);
      if (hooks.assemble)
        hooks.assemble(t, tuples, first, first_len, second, second_len, hooks.strand);
      TupleList* previous = kept;
      RemoveTupleList(t, previous, tail);
      continue;
    }
    if (t->tuples && --budget == 0) break;
    kept = t;
  }
  if (sc.active.ptr) sc.active.ptr->SweepAfterFlush(final != 0);
  return 0;
}

}  // namespace vrim
