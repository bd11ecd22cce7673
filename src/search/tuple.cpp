/*
 * Takes tuples and chains from two shared pools and returns them there, unlinking them from singly
 * linked lists whose predecessor the caller supplies. It also counts assembled scores by bit
 * length, raising the ungapped threshold once a class overfills, and prints tuples.
 */
#include "search/tuple.h"

#include <cstdio>
#include <cstring>

#include "base/message_sink.h"
#include "base/messages.h"
#include "base/shared_pool.h"

namespace vrim {

namespace {

// Tuples are made by the scan and freed by assembly, which may run on another thread.
using TuplePool = SharedPool<Tuple>;
using TupleListPool = SharedPool<TupleList>;

}  // namespace

Tuple* CreateTuple(const char* var, const char* fn) {
  return TuplePool::Get(var, fn);
}

void FreeTuple(Tuple* t) {
  TuplePool::Put(t);
}

void FreeTupleChain(Tuple* t) {
  while (t) {
    // The link is read first, since the record belongs to the pool once it is put back.
    Tuple* n = t->next;
    TuplePool::Put(t);
    t = n;
  }
}

TupleList* CreateTupleList(const char* var, const char* fn) {
  return TupleListPool::Get(var, fn);
}

void ReleaseTupleLists(TupleList*& tl_head, TupleList*& tl_tail) {
  for (TupleList* tl = tl_head; tl;) {
    TupleList* next = tl->next;
    FreeTupleChain(tl->tuples);
    TupleListPool::Put(tl);
    tl = next;
  }
  tl_head = tl_tail = nullptr;
}

void RemoveTupleList(TupleList*& current, TupleList*& previous, TupleList*& tail) {
  TupleList* gone = current;
  // previous must not be null; the run list's empty first chain gives every later chain a
  // predecessor.
  previous->next = gone->next;
  if (gone == tail) tail = previous;
  FreeTupleChain(gone->tuples);
  TupleListPool::Put(gone);
  current = previous->next;
}

void FreeTuples(TupleList* list, Tuple* previous, Tuple* first, Tuple* last) {
  // last must be reachable from first, or the loop runs off the chain's end.
  Tuple* after = last->next;
  Tuple* t = first;
  for (;;) {
    Tuple* n = t->next;
    TuplePool::Put(t);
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
    // A score of 5 (binary 101) shifts three times, giving class 3 and top 7; a positive int32_t
    // has at most 31 bits, so i stays inside TUcount.
    uint32_t v = static_cast<uint32_t>(score);
    while (v) {
      ++i;
      v >>= 1;
    }
    b = ScoreClassTop(i);
  }
  const int32_t before = limits.TUcount[i];
  limits.TUcount[i] = before + 1;
  // With gp_nbO at 10, the eleventh score of a class raises the threshold to its top; the second
  // test keeps the threshold from dropping and the warning from repeating.
  if (before >= opt.gp_nbO && limits.ungapped_threshold < b) {
    EmitText("\n", false);
    ProtocolMessage("* Warning : \"-O limit reached => increasing score threshold\"");
    limits.ungapped_threshold = b;
    char text[96];
    std::snprintf(text, sizeof text, "  the ungapped score threshold is now set to %ld\n",
                  static_cast<long>(b));
    EmitText(text, false);
  }
}

void PrintTuple(const Tuple* t) {
  char text[160];
  std::snprintf(text, sizeof text,
                "\t tuple : [(TBL:%9ld,TEL:%9ld),(TBR:%9ld,TBL:%9ld)] \t diag : %9ld \t size : "
                "%9ld \n",
                static_cast<long>(t->end_R) - t->diag - t->size,
                static_cast<long>(t->end_R) - t->diag, static_cast<long>(t->end_R) - t->size,
                static_cast<long>(t->end_R), static_cast<long>(t->diag),
                static_cast<long>(t->size));
  EmitText(text, false);
}

}  // namespace vrim
