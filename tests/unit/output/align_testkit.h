// Small builders shared by the alignment-family tests: letter arrays, tuples, MAs and a
// captured result stream.
#pragma once
#include <array>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "assembly/ma.h"
#include "output/display.h"
#include "search/tuple.h"
#include "sequence/codes.h"
#include "sequence/score_matrix.h"
#include "stats/sensitivity.h"
#include "test_run.h"

namespace vrim_test {

// Default scores (match 5, transition -3, transversion -4, gaps -16/-4) and a band of 3.
inline void DefaultScoring(TestRun& t, int32_t delta = 3) {
  t.SetScoring(5, -4, -3, -4, -16, -4);
  t.run.gv_delta = delta;
}

// A tuple covering L [ls, ls + size) and R [rs, rs + size).
inline vrim::Tuple* MakeTuple(int32_t ls, int32_t rs, int32_t size) {
  vrim::Tuple* t = vrim::CreateTuple();
  t->next = nullptr;
  t->end_R = rs + size;
  t->diag = rs - ls;
  t->size = size;
  return t;
}

// An MA record on the stack with the given ends and tuple chain (tuples owned by the test).
struct TestMA {
  vrim::MA ma{};
  std::vector<vrim::Tuple*> owned;
  TestMA(int32_t bl, int32_t br, int32_t el, int32_t er,
         std::initializer_list<std::array<int32_t, 3>> tuples) {
    std::memset(&ma, 0, sizeof ma);
    ma.begin_L = bl;
    ma.begin_R = br;
    ma.end_L = el;
    ma.end_R = er;
    vrim::Tuple* prev = nullptr;
    for (const auto& t : tuples) {
      vrim::Tuple* x = MakeTuple(t[0], t[1], t[2]);
      owned.push_back(x);
      if (prev)
        prev->next = x;
      else
        ma.tuples = x;
      prev = x;
    }
  }
  ~TestMA() {
    for (vrim::Tuple* t : owned) vrim::FreeTuple(t);
  }
};

// A temporary file that stands for the result stream, read back by Text().
struct CaptureOutput {
  FILE* f;
  CaptureOutput() : f(std::tmpfile()) {}
  std::string Text() {
    std::fflush(f);
    std::string s;
    std::rewind(f);
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
    return s;
  }
  ~CaptureOutput() { std::fclose(f); }
};

}  // namespace vrim_test
