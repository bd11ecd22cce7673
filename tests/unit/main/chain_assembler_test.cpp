// The chain workers against the one-thread assembly: the same chains handed over in the
// same order give the same MA list, -O counts and thresholds, counters and messages, also
// when the -O rule raises the threshold (a chain that a commit in flight could affect is
// assembled in the one-thread order).
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "assembly/ma.h"
#include "main/chain_assembly.h"
#include "main/worker_pool.h"
#include "test_run.h"

namespace {

using namespace vrim;

struct Result {
  std::vector<std::vector<int32_t>> mas;  // begin_L, end_L, begin_R, end_R, score per MA
  ScoreThresholds limits;
  int64_t detected = 0;
  std::vector<std::string> messages;
};

// Two sequences alike only in islands around the chains' tuples (one letter in ten changed),
// of lengths 30 to 150, so that the MAs score in several -O classes.
struct Letters {
  std::vector<uint8_t> L, R;
  Letters(int32_t n, const std::vector<int32_t>& ends) {
    std::mt19937 rng(9);
    for (int32_t i = 0; i < n; ++i) L.push_back(static_cast<uint8_t>(rng() % 4));
    for (int32_t i = 0; i < n; ++i) R.push_back(static_cast<uint8_t>(rng() % 4));
    for (const int32_t e : ends) {
      const int32_t half = 15 + static_cast<int32_t>(rng() % 60);
      for (int32_t i = std::max(0, e - 8 - half); i < std::min(n, e - 8 + half); ++i)
        R[static_cast<size_t>(i)] = rng() % 10 == 0 ? static_cast<uint8_t>((L[i] + 1) % 4) : L[i];
      for (int32_t i = e - 16; i < e; ++i) R[static_cast<size_t>(i)] = L[static_cast<size_t>(i)];
    }
  }
};

// One chain of one tuple of 16 letters on the main diagonal, ending at R position end; the
// chain records stay in a run list that frees them at the end.
struct RunList {
  TupleList* head = CreateTupleList();
  TupleList* tail = head;
  ~RunList() { ReleaseTupleLists(head, tail); }
};

TupleList* Chain(int32_t end, RunList& runs) {
  Tuple* t = CreateTuple();
  t->next = nullptr;
  t->end_R = end;
  t->diag = 0;
  t->size = 16;
  TupleList* chain = CreateTupleList();
  chain->next = nullptr;
  chain->tuples = t;
  runs.tail->next = chain;
  runs.tail = chain;
  return chain;
}

Result Collect(Strand& f, MessageSink& sink) {
  Result r;
  for (MA* m = f.assembly.list_MA_head; m; m = m->next)
    r.mas.push_back({m->begin_L, m->end_L, m->begin_R, m->end_R, m->score});
  r.limits = f.limits;
  r.detected = f.counters.nb_align_detected;
  for (const MessageEvent& e : sink.Take()) r.messages.push_back(e.text);
  FreeMAList(f.assembly.list_MA_head, f.assembly.list_MA_tail);
  return r;
}

// The chains at ends[] through Assemble on this thread, or through the assembler and workers.
Result AssembleAll(vrim_test::TestRun& t, const Letters& s, const std::vector<int32_t>& ends,
                   int workers) {
  std::unique_ptr<Strand> f = t.MakeStrand();
  f->limits.ungapped_threshold = 20;
  f->limits.gapped_threshold = 20;
  MessageSink sink(false);
  ScopedMessageSink route(&sink);
  const int32_t n = static_cast<int32_t>(s.L.size());
  RunList runs;
  if (workers == 0) {
    for (const int32_t e : ends) {
      TupleList* chain = Chain(e, runs);
      Assemble(chain, s.L.data(), n, s.R.data(), n, f->ForAssembly());
    }
  } else {
    WorkerPool pool(workers);
    ChainAssembler chains(f->ForAssembly(), &sink, &pool);
    for (size_t k = 0; k < ends.size(); ++k) {
      TupleList* chain = Chain(ends[k], runs);
      chains.Take(chain, 1, s.L.data(), n, s.R.data(), n);
      if (k % 7 == 6) chains.Submit();
    }
    chains.Finish();
  }
  return Collect(*f, sink);
}

TEST(ChainAssembler, CommitsInChainOrderAsOneThread) {
  std::vector<int32_t> ends;
  for (int32_t e = 200; e < 60000; e += 197) ends.push_back(e);
  const Letters s(60000, ends);
  // -O: no raise, raises among the first chains, raises all along.
  for (const int32_t nbO : {1000000, 3, 40}) {
    vrim_test::TestRun t;
    t.SetScoring(5, -4, -3, -4, -16, -4);
    t.SetDistances(20, 6);
    t.opt.gp_xdrop = 25;
    t.opt.gp_motif_span_min = 12;
    t.opt.gp_entropy = 2.8;
    t.opt.gp_nbO = nbO;
    const Result one = AssembleAll(t, s, ends, 0);
    ASSERT_GE(one.mas.size(), nbO > 1000 ? 100u : 5u) << "-O " << nbO;
    if (nbO < 1000) {
      ASSERT_GT(one.messages.size(), 0u) << "no raise with -O " << nbO;
    }
    for (const int workers : {1, 3}) {
      const Result many = AssembleAll(t, s, ends, workers);
      EXPECT_EQ(many.mas, one.mas) << "-O " << nbO << ", " << workers << " workers";
      EXPECT_EQ(many.limits.TUcount, one.limits.TUcount) << "-O " << nbO;
      EXPECT_EQ(many.limits.ungapped_threshold, one.limits.ungapped_threshold) << "-O " << nbO;
      EXPECT_EQ(many.detected, one.detected) << "-O " << nbO;
      EXPECT_EQ(many.messages, one.messages) << "-O " << nbO;
    }
  }
}

}  // namespace
