// Shared set-up of the search tests: a small seed, small distances, a stub assembly hook
// that records every chain it receives, and helpers to write letters by hand.
#pragma once
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "main/strand.h"
#include "search/scan.h"
#include "search/tuple.h"
#include "seed/seeds.h"
#include "sequence/codes.h"
#include "sequence/score_matrix.h"
#include "stats/sensitivity.h"
#include "test_run.h"

namespace search_test {

using vrim::Strand;
using vrim::Tuple;
using vrim::TupleList;

struct TupleRec {
  int32_t end_R, diag, size;
  bool operator==(const TupleRec& o) const {
    return end_R == o.end_R && diag == o.diag && size == o.size;
  }
};

inline std::ostream& operator<<(std::ostream& os, const TupleRec& t) {
  return os << "(end_R " << t.end_R << ", diag " << t.diag << ", size " << t.size << ")";
}

struct ChainRec {
  std::vector<TupleRec> tuples;
  int32_t scan_pos = 0;
  int32_t chunk2 = 0;
  const uint8_t* first = nullptr;
  int32_t first_len = 0;
  const uint8_t* second = nullptr;
  int32_t second_len = 0;
};

struct Recorder {
  std::vector<ChainRec> chains;
  std::vector<std::pair<int64_t, int64_t>> progress;
  // When set, the stub keeps the tuples (as assembly does when it moves them into an MA)
  // and poisons them, so that a scan that still touches them afterwards is caught.
  bool keep_tuples = false;
  std::vector<Tuple*> kept;
};

inline Recorder* g_rec = nullptr;
constexpr int32_t kPoison = -1000;

inline int StubAssemble(TupleList* chain, int32_t tuples, const uint8_t* first, int32_t first_len,
                        const uint8_t* second, int32_t second_len, void* strand) {
  const Strand* f = static_cast<const Strand*>(strand);
  ChainRec c;
  for (const Tuple* t = chain->tuples; t; t = t->next)
    c.tuples.push_back({t->end_R, t->diag, t->size});
  // The count the scan hands over with the chain is its number of tuples.
  EXPECT_EQ(tuples, static_cast<int32_t>(c.tuples.size()));
  c.scan_pos = f->scan.scan_pos;
  c.chunk2 = f->scan.chunk2_index;
  c.first = first;
  c.first_len = first_len;
  c.second = second;
  c.second_len = second_len;
  g_rec->chains.push_back(c);
  if (g_rec->keep_tuples) {
    for (Tuple* t = chain->tuples; t;) {
      Tuple* n = t->next;
      t->next = nullptr;
      t->size = kPoison;
      g_rec->kept.push_back(t);
      t = n;
    }
    chain->tuples = nullptr;
  }
  return 0;
}

inline void StubProgress(int64_t pos, int64_t total, void*) {
  g_rec->progress.emplace_back(pos, total);
}

// Letter codes of a text of ACGTN... letters.
inline std::vector<uint8_t> Letters(const std::string& s) {
  std::vector<uint8_t> v;
  for (unsigned char ch : s) v.push_back(static_cast<uint8_t>(vrim::kByteToCode[ch]));
  return v;
}

inline std::string Ns(size_t n) {
  return std::string(n, 'N');
}

inline std::vector<uint8_t> ReverseComplement(const std::vector<uint8_t>& v) {
  std::vector<uint8_t> r(v.rbegin(), v.rend());
  for (uint8_t& c : r) c = vrim::code_complement[c];
  return r;
}

class SearchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetSeeds({"####"});
    t_.opt.gp_trim = 0;
    t_.opt.gp_tandem = 16;
    t_.opt.gp_hitcriterion = 2;
    t_.opt.gp_xdrop = 25;
    t_.opt.gp_nbO = 1000000;
    SetDistances(20, 2);
    t_.Rebuild();
    f_ = t_.MakeStrand();
    f_->limits.ungapped_threshold = 0;
    g_rec = &rec_;
    hooks_.assemble = StubAssemble;
    hooks_.progress = StubProgress;
    hooks_.strand = f_.get();
  }
  void TearDown() override {
    ReleaseRunList();
    for (Tuple* t : rec_.kept) vrim::FreeTuple(t);
    g_rec = nullptr;
  }
  void SetSeeds(const std::vector<std::string>& seeds) { t_.SetSeeds(seeds); }
  void SetDistances(int32_t rho, int32_t delta) { t_.SetDistances(rho, delta); }
  // Frees what is left of the run list, sentinel included (the program keeps it for the
  // whole run; the tests make a record per case).
  void ReleaseRunList() {
    if (!f_ || !f_->scan.tl_head) return;
    TupleList before{f_->scan.tl_head, nullptr};
    TupleList* cur = f_->scan.tl_head;
    TupleList* prev = &before;
    TupleList* tail = f_->scan.tl_tail;
    while (cur) vrim::RemoveTupleList(cur, prev, tail);
    f_->scan.tl_head = f_->scan.tl_tail = nullptr;
  }
  // A fresh record and recorder, keeping the parameters.
  void InitFeature() {
    ReleaseRunList();
    for (Tuple* t : rec_.kept) vrim::FreeTuple(t);
    rec_ = Recorder{};
    f_.reset();
    f_ = t_.MakeStrand();
    f_->limits.ungapped_threshold = 0;
    hooks_.strand = f_.get();
  }
  void ScanSelf(const std::vector<uint8_t>& s) {
    vrim::ScanHitsSelf(s.data(), static_cast<int32_t>(s.size()), f_->ForScan(), hooks_);
  }
  vrim_test::TestRun t_;
  std::unique_ptr<Strand> f_;
  Recorder rec_;
  vrim::ScanHooks hooks_;
};

}  // namespace search_test
