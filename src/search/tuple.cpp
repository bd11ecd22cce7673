#include "search/tuple.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "base/alloc.h"
#include "base/messages.h"
#include "base/record_pool.h"

namespace vrim {

namespace {

// A record pool that keeps the records given back in a stack of references and, when it
// hands one out, fetches the one kAhead places down: the scan takes records one by one
// (three for a new chain), and the free records given back by assembly are cold. A free
// list linked through the records would leave only one record's time to fetch the next.
template <class T>
class FetchingPool {
 public:
  T* Get(const char* var, const char* fn) {
#ifndef VRIM_NO_POOL
    if (!free_.empty()) {
      T* t = free_.back();
      free_.pop_back();
      if (free_.size() >= kAhead) __builtin_prefetch(free_[free_.size() - kAhead], 1);
      ::new (t) T{};
      return t;
    }
#endif
    return pool_.Get(var, fn);
  }
  void Put(T* t) {
#ifdef VRIM_NO_POOL
    pool_.Put(t);
#else
    if (free_.size() == free_.capacity())
      Allocate("free records", "FetchingPool::Put()",
               [&] { free_.reserve(2 * free_.size() + 1024); });
    free_.push_back(t);
#endif
  }

 private:
  static constexpr size_t kAhead = 6;
  RecordPool<T> pool_;    // new blocks (and every record when records are not pooled)
  std::vector<T*> free_;  // records given back, most recent last
};

// The pools are never destroyed: records are still given back to them by exit handlers
// (the strand records' chain lists), which may run after function-local statics are gone.
FetchingPool<Tuple>& TuplePool() {
  static FetchingPool<Tuple>& pool = *new FetchingPool<Tuple>;
  return pool;
}

FetchingPool<TupleList>& TupleListPool() {
  static FetchingPool<TupleList>& pool = *new FetchingPool<TupleList>;
  return pool;
}

}  // namespace

Tuple* CreateTuple(const char* var, const char* fn) {
  return TuplePool().Get(var, fn);
}

void FreeTuple(Tuple* t) {
  TuplePool().Put(t);
}

void FreeTupleChain(Tuple* t) {
  while (t) {
    Tuple* n = t->next;
    TuplePool().Put(t);
    t = n;
  }
}

TupleList* CreateTupleList(const char* var, const char* fn) {
  return TupleListPool().Get(var, fn);
}

void ReleaseTupleLists(TupleList*& tl_head, TupleList*& tl_tail) {
  for (TupleList* tl = tl_head; tl;) {
    TupleList* next = tl->next;
    FreeTupleChain(tl->tuples);
    TupleListPool().Put(tl);
    tl = next;
  }
  tl_head = tl_tail = nullptr;
}

void RemoveTupleList(TupleList*& current, TupleList*& previous, TupleList*& tail) {
  TupleList* gone = current;
  previous->next = gone->next;
  if (gone == tail) tail = previous;
  FreeTupleChain(gone->tuples);
  TupleListPool().Put(gone);
  current = previous->next;
}

void FreeTuples(TupleList* list, Tuple* previous, Tuple* first, Tuple* last) {
  Tuple* after = last->next;
  Tuple* t = first;
  for (;;) {
    Tuple* n = t->next;
    TuplePool().Put(t);
    if (t == last) break;
    t = n;
  }
  if (previous)
    previous->next = after;
  else
    list->tuples = after;
}

void UpdateTUcount(const Options& opt, ScoreThresholds& limits, int32_t score) {
  int i = 0;
  int32_t b = 0;
  if (score > 0) {
    uint32_t v = static_cast<uint32_t>(score);
    while (v) {
      ++i;
      v >>= 1;
    }
    b = static_cast<int32_t>((uint32_t{1} << i) - 1);  // i <= 31
  }
  const int32_t before = limits.TUcount[i];
  limits.TUcount[i] = before + 1;
  if (before >= opt.gp_nbO && limits.ungapped_threshold < b) {
    std::fputc('\n', stderr);
    if (gv_progress_pending) std::fputc('\n', stderr);
    std::fputs("* Warning : \"-O limit reached => increasing score threshold\" \n", stderr);
    gv_progress_pending = 0;
    limits.ungapped_threshold = b;
    std::fprintf(stderr, "  the ungapped score threshold is now set to %ld\n",
                 static_cast<long>(b));
  }
}

void PrintTuple(const Tuple* t) {
  std::fprintf(stderr,
               "\t tuple : [(TBL:%9ld,TEL:%9ld),(TBR:%9ld,TBL:%9ld)] \t diag : %9ld \t size : "
               "%9ld \n",
               static_cast<long>(t->end_R) - t->diag - t->size,
               static_cast<long>(t->end_R) - t->diag, static_cast<long>(t->end_R) - t->size,
               static_cast<long>(t->end_R), static_cast<long>(t->diag), static_cast<long>(t->size));
}

}  // namespace vrim
