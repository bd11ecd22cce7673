// Ungapped segments on one diagonal (tuples), their chains, and the -O limit.
#pragma once
#include <array>
#include <bit>
#include <cstdint>

#include "base/options.h"

namespace vrim {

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

// The letters where the assembly of a chain whose first tuple is t begins to read, on both
// sequences, fetched a few chains ahead of it: they lie at random in the sequences. off is
// the scan's first_offset. Inlined: a routine that only fetches has no effect the compiler
// must keep, and its calls would be dropped.
__attribute__((always_inline)) inline void FetchHeadLetters(const Tuple* t, const uint8_t* first,
                                                            const uint8_t* second, int32_t off) {
  if (!t) return;
  // From the letters the begin extension reads before the tuple to those the end extension
  // (or the gap to the next tuple) reads after it. The addresses are made as integers: near
  // a sequence's ends they may lie outside it, which a fetch ignores.
  const uintptr_t end1 = reinterpret_cast<uintptr_t>(first) + (t->end_R - t->diag + off);
  const uintptr_t end2 = reinterpret_cast<uintptr_t>(second) + t->end_R;
  for (intptr_t d = -t->size - 32; d < 64; d += 64) {
    __builtin_prefetch(reinterpret_cast<const void*>(end1 + d));
    __builtin_prefetch(reinterpret_cast<const void*>(end2 + d));
  }
  __builtin_prefetch(reinterpret_cast<const void*>(end1 + 64));
  __builtin_prefetch(reinterpret_cast<const void*>(end2 + 64));
}

// The same for the chain's second tuple (the gap to it, its own letters and those after it),
// once t's record and the second one are in the caches.
__attribute__((always_inline)) inline void FetchSecondLetters(const Tuple* t, const uint8_t* first,
                                                              const uint8_t* second, int32_t off) {
  if (t) FetchHeadLetters(t->next, first, second, off);
}

// Records from the pools; var/fn name the allocation in a failure message.
Tuple* CreateTuple(const char* var = "__tuple_tmp__", const char* fn = "CreateTuple()");
void FreeTuple(Tuple* t);
// Frees t and every tuple after it.
void FreeTupleChain(Tuple* t);
TupleList* CreateTupleList(const char* var = "tl", const char* fn = "CreateTupleList()");

// Frees current with its tuples, links previous to what followed, sets current to the
// list after previous, and moves tail back to previous when current was the tail.
void RemoveTupleList(TupleList*& current, TupleList*& previous, TupleList*& tail);
// Frees every chain of the run list tl_head..., the empty first one included (end of the
// run), and empties the list.
void ReleaseTupleLists(TupleList*& tl_head, TupleList*& tl_tail);
// Frees first..last and links previous (or list->tuples) to what followed last.
void FreeTuples(TupleList* list, Tuple* previous, Tuple* first, Tuple* last);
// The score thresholds of one strand's chunk and the -O rule's count of assembled scores.
struct ScoreThresholds {
  std::array<int32_t, 32> TUcount{};  // assembled scores by bit length (-O rule)
  int32_t ungapped_threshold = 0;
  int32_t gapped_threshold = 0;
};

// The top score of TUcount class i (i <= 31): the scores of i bits, 2^(i-1) to 2^i - 1;
// class 0 holds the scores of 0 and below.
inline int32_t ScoreClassTop(int i) {
  return i == 0 ? 0 : static_cast<int32_t>((uint32_t{1} << i) - 1);
}

// The first class whose top lies above threshold (32: none); the tops grow with i, so
// every later class lies above it too. From the bit length of threshold + 1 on, or every
// class below a threshold of 0.
inline int FirstClassAbove(int32_t threshold) {
  return threshold < 0 ? 0 : std::bit_width(static_cast<uint64_t>(threshold) + 1);
}

// Counts one assembled score; raises ungapped_threshold when more than gp_nbO scores of its
// class were counted (the -O rule).
void UpdateTUcount(const Options& opt, ScoreThresholds& limits, int32_t score);
void PrintTuple(const Tuple* t);

}  // namespace vrim
