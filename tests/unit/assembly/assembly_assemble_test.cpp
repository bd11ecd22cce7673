/*
 * Checks how Assemble turns a chain of tuples into a list of MAs, on short letter arrays whose
 * coordinates and scores can be worked out by hand. The fixture makes a fresh strand and an empty
 * chain for each test; Chain fills the chain, Run assembles it and MAs collects the result. Limits
 * and scan fields must be set before Run, and first_offset even before Chain, which adds it to the
 * diagonals. Tuples start in the chain and end in an MA or freed, so the tests compare tuple
 * pointers to see which ones survived.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "assembly/assemble.h"
#include "assembly/kernels.h"
#include "assembly/ma.h"
#include "assembly_test_setup.h"
#include "base/messages.h"
#include "child_run.h"
#include "main/strand.h"
#include "search/scan.h"
#include "search/tuple.h"
#include "seed/seeds.h"
#include "sequence/score_matrix.h"
#include "stats/sensitivity.h"

namespace {

using namespace vrim;

// Deterministic pseudo-random letters (codes 0-3).
std::vector<uint8_t> RandomLetters(size_t n, uint32_t seed) {
  std::vector<uint8_t> v(n);
  uint32_t x = seed;
  for (auto& c : v) {
    // Unsigned arithmetic wraps by definition, so a seed gives the same letters on any platform.
    // Bits 16 and 17 are taken because the low bits of such a generator repeat after very few
    // steps.
    x = x * 1103515245u + 12345u;
    c = static_cast<uint8_t>((x >> 16) & 3);
  }
  return v;
}

// Half-open range on the second sequence; the position on the first is the one on the second minus
// diag. So {130, 150, 2} covers 130 to 150 of the second and 128 to 148 of the first.
struct TupleDesc {
  int32_t begin_R, end_R, diag;  // diag without first_offset
};

class AssembleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    vrim_test::SetDefaultAssemblyScoring(t_);
    t_.opt.gp_xdrop = 25;
    t_.opt.gp_motif_span_min = 12;
    t_.opt.gp_entropy = 2.8;
    t_.opt.gp_nbO = 1000000;
    // A global that outlives the test, so it is reset here to keep one test from changing the
    // messages of the next.
    gv_progress_pending = 0;
    f_ = t_.MakeStrand();
    f_->limits.ungapped_threshold = 20;
    chain_ = CreateTupleList();
  }
  // The tuples go first, then the list node itself. The local head gives that node a predecessor,
  // which RemoveTupleList is passed along with the tail.
  void TearDown() override {
    ClearMAs();
    TupleList head{};
    head.next = chain_;
    TupleList* prev = &head;
    TupleList* tail = chain_;
    RemoveTupleList(chain_, prev, tail);
  }
  // Frees the MAs with the tuples they took over, then whatever is still in the chain. The head
  // and tail are reset as well, so a test can call this between cases and run again on the same
  // strand.
  void ClearMAs() {
    for (MA* m = f_->assembly.list_MA_head; m;) {
      // Read before the free, since m is gone afterwards.
      MA* n = m->next;
      FreeMAWithTuples(m);
      m = n;
    }
    f_->assembly.list_MA_head = f_->assembly.list_MA_tail = nullptr;
    FreeTupleChain(chain_->tuples);
    chain_->tuples = nullptr;
  }

  // Appends tuples to the chain in the given order; diag is stored with first_offset.
  std::vector<Tuple*> Chain(const std::vector<TupleDesc>& descs) {
    std::vector<Tuple*> out;
    // Linking starts at the head of the chain and overwrites what is there, so the chain must be
    // empty on entry or its tuples leak.
    Tuple** link = &chain_->tuples;
    for (const TupleDesc& s : descs) {
      Tuple* t = CreateTuple();
      t->end_R = s.end_R;
      t->size = s.end_R - s.begin_R;
      t->diag = s.diag + f_->scan.first_offset;
      *link = t;
      link = &t->next;
      out.push_back(t);
    }
    return out;
  }

  // The first sequence is the L side and the second the R side. A returned tuple pointer may be
  // dangling after this call if Assemble dropped that tuple.
  void Run(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    Assemble(chain_, a.data(), static_cast<int32_t>(a.size()), b.data(),
             static_cast<int32_t>(b.size()), f_->ForAssembly());
  }

  std::vector<MA*> MAs() const {
    std::vector<MA*> v;
    for (MA* m = f_->assembly.list_MA_head; m; m = m->next) v.push_back(m);
    return v;
  }

  // Begins come before ends, and L before R within each pair. The parameters share one type, so
  // swapped arguments still compile.
  static void ExpectMA(const MA* m, int32_t bl, int32_t br, int32_t el, int32_t er, int32_t eb,
                       int32_t ee, int32_t score) {
    EXPECT_EQ(m->begin_L, bl);
    EXPECT_EQ(m->begin_R, br);
    EXPECT_EQ(m->end_L, el);
    EXPECT_EQ(m->end_R, er);
    EXPECT_EQ(m->ext_score_begin, eb);
    EXPECT_EQ(m->ext_score_end, ee);
    EXPECT_EQ(m->score, score);
  }

  vrim_test::TestRun t_;
  // Made from t_ and declared after it, so it is destroyed first.
  std::unique_ptr<Strand> f_;
  TupleList* chain_ = nullptr;
};

TEST_F(AssembleTest, OneTupleBecomesOneMA) {
  const auto a = RandomLetters(300, 1);
  const auto b = a;  // same letters, another array
  // Set before Chain so that the tuple is stored with diagonal 5; the check for diagonal 0 below
  // then shows that the offset was taken off again.
  f_->scan.first_offset = 5;
  f_->scan.chunk1_index = 3;
  f_->scan.chunk2_index = 7;
  f_->scan.reverse = 1;
  auto t = Chain({{100, 140, 0}});
  Run(a, b);
  EXPECT_EQ(chain_->tuples, nullptr);
  auto mas = MAs();
  ASSERT_EQ(mas.size(), 1u);
  EXPECT_EQ(f_->assembly.list_MA_tail, mas[0]);
  // 40 matches; away from the borders: the cheap extensions decide (20 letters before,
  // 21 after), the banded ones give the K = 27 letters on each side.
  ExpectMA(mas[0], 73, 73, 167, 167, 135, 135, 200 + 135 + 135);
  // The MA takes over the tuple itself, not a copy.
  EXPECT_EQ(mas[0]->tuples, t[0]);
  EXPECT_EQ(t[0]->next, nullptr);
  EXPECT_EQ(t[0]->diag, 0);  // first_offset removed
  EXPECT_EQ(mas[0]->chunk_L, 3);
  EXPECT_EQ(mas[0]->chunk_R, 7);
  EXPECT_EQ(mas[0]->reverse, 1);
  // The window is the tuple with its cheap extensions: it starts at 100 - 20 = 80 and has 20 + 40
  // + 21 = 81 letters.
  EXPECT_EQ(mas[0]->entropy, static_cast<float>(TrinucEntropy(a.data(), 80, 81)));
  EXPECT_EQ(f_->counters.nb_align_detected, 1);
  EXPECT_EQ(f_->limits.TUcount[9], 1);  // 100 + 200 + 105 = 405 has 9 bits
}

TEST_F(AssembleTest, LeadingNonPositiveTuplesAreFreedFirst) {
  const auto a = RandomLetters(300, 2);
  auto b = a;
  for (int i = 20; i < 30; ++i) b[i] = static_cast<uint8_t>((a[i] + 1) & 3);  // mismatches
  // The first tuple is empty and scores 0, the second covers only the ten changed letters. Those
  // lie before 73, where the alignment of the third begins, so its score is the 470 of a lone
  // tuple.
  auto t = Chain({{50, 50, 0}, {20, 30, 0}, {100, 140, 0}});
  Run(a, b);
  EXPECT_EQ(chain_->tuples, nullptr);
  auto mas = MAs();
  ASSERT_EQ(mas.size(), 1u);
  EXPECT_EQ(mas[0]->tuples, t[2]);
  ExpectMA(mas[0], 73, 73, 167, 167, 135, 135, 470);
}

// Tuples that touch on one diagonal join at no cost: 100 + 100 + 135 + 135 = 470, and neither is
// cut back.
TEST_F(AssembleTest, AdjacentTuplesAreJoined) {
  const auto a = RandomLetters(300, 3);
  const auto b = a;
  auto t = Chain({{100, 120, 0}, {120, 140, 0}});
  Run(a, b);
  auto mas = MAs();
  ASSERT_EQ(mas.size(), 1u);
  ExpectMA(mas[0], 73, 73, 167, 167, 135, 135, 470);
  EXPECT_EQ(mas[0]->tuples, t[0]);
  EXPECT_EQ(t[0]->next, t[1]);
  EXPECT_EQ(t[1]->next, nullptr);
  EXPECT_EQ(t[0]->size, 20);
  EXPECT_EQ(t[1]->size, 20);
}

TEST_F(AssembleTest, OverlapCostAndCutBack) {
  struct Case {
    const char* name;
    TupleDesc first, second;
    int shift;  // letters of the first sequence repeated in the second at position 130
    int32_t score, end_L, end_R;
    int32_t end1, size1, end2, size2;
  } cases[] = {
      // Same diagonal, 5 letters of overlap: 150 + 125 + 5 * -5 - 16; both cut back by 12.
      {"same diagonal", {100, 130, 0}, {125, 150, 0}, 0, 234 + 270, 177, 177, 118, 18, 150, 13},
      // Diagonal 2 after a repeat of 2 letters: gap_L = -2, gap_R = 0:
      // 150 + 100 + 2 * -4 - 2 * 5 - 16.
      {"indel", {100, 130, 0}, {130, 150, 2}, 2, 216 + 270, 175, 177, 118, 18, 150, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClearMAs();
    const auto a = RandomLetters(300, 4);
    std::vector<uint8_t> b(a.begin(), a.begin() + 130);
    // With a shift of 2, b[j] equals a[j - 2] from position 130 on, which puts the second tuple on
    // diagonal 2; with a shift of 0, b equals a.
    b.insert(b.end(), a.begin() + 130 - c.shift, a.end());
    auto t = Chain({c.first, c.second});
    Run(a, b);
    auto mas = MAs();
    ASSERT_EQ(mas.size(), 1u);
    ExpectMA(mas[0], 73, 73, c.end_L, c.end_R, 135, 135, c.score);
    // The cut moves the inner ends only. In the first case the first tuple ends at 130 - 12 = 118,
    // and the second starts at 125 + 12 = 137, keeping its end at 150 and 13 letters.
    EXPECT_EQ(t[0]->end_R, c.end1);
    EXPECT_EQ(t[0]->size, c.size1);
    EXPECT_EQ(t[1]->end_R, c.end2);
    EXPECT_EQ(t[1]->size, c.size2);
  }
}

TEST_F(AssembleTest, NearABorderOnlyBandedExtensionsAndScoreWithoutThem) {
  const auto a = RandomLetters(300, 5);
  const auto b = a;
  Chain({{10, 50, 0}});
  Run(a, b);
  auto mas = MAs();
  ASSERT_EQ(mas.size(), 1u);
  // 10 letters of room before, 27 after; the score is the tuple's alone.
  ExpectMA(mas[0], 0, 0, 77, 77, 50, 135, 200);
  // Near a border the window is the whole banded alignment, 0 to 77, not the shorter one of the
  // cheap extensions.
  EXPECT_EQ(mas[0]->entropy, static_cast<float>(TrinucEntropy(a.data(), 0, 77)));
}

// Two alternating trinucleotides give 1 bit, below the 2.8 set in SetUp, so the tuple is dropped
// in spite of its perfect matches.
TEST_F(AssembleTest, LowEntropyAlignmentIsRefused) {
  std::vector<uint8_t> a(300);
  for (size_t i = 0; i < a.size(); ++i) a[i] = static_cast<uint8_t>(i & 1);  // ACAC...: 1 bit
  const auto b = a;
  Chain({{100, 140, 0}});
  Run(a, b);
  EXPECT_EQ(f_->assembly.list_MA_head, nullptr);
  EXPECT_EQ(chain_->tuples, nullptr);
  EXPECT_EQ(f_->counters.nb_align_detected, 0);
  EXPECT_EQ(f_->limits.TUcount[9], 1);  // scored before the refusal
}

TEST_F(AssembleTest, WeakerTupleAboveTheThresholdIsEmittedOnItsOwn) {
  auto a = RandomLetters(400, 6);
  for (int i = 140; i < 170; ++i) a[i] = 0;  // A
  std::vector<uint8_t> b(a.begin(), a.begin() + 140);
  b.insert(b.end(), 40, 1);  // C: nothing in the gap region matches
  b.insert(b.end(), a.begin() + 170, a.end());
  // The second tuple covers 170 to 190 of a and 180 to 200 of b. Between the tuples lie 30 A
  // against 40 C, so bridging them costs more than the 100 points the second would add, and
  // extensions towards the gap score 0.
  auto t = Chain({{100, 140, 0}, {180, 200, 10}});
  Run(a, b);
  EXPECT_EQ(chain_->tuples, nullptr);
  auto mas = MAs();
  ASSERT_EQ(mas.size(), 2u);
  // The lone tuple first (S = 200 > 100 > threshold), then the alignment it parted from.
  EXPECT_EQ(mas[0]->tuples, t[1]);
  ExpectMA(mas[0], 170, 180, 217, 227, 0, 135, 100 + 135);
  EXPECT_EQ(mas[1]->tuples, t[0]);
  EXPECT_EQ(t[0]->next, nullptr);
  ExpectMA(mas[1], 73, 73, 140, 140, 135, 0, 200 + 135);
  EXPECT_EQ(f_->counters.nb_align_detected, 2);
}

TEST_F(AssembleTest, WeakerTupleBelowTheThresholdIsFreed) {
  auto a = RandomLetters(400, 6);
  for (int i = 140; i < 170; ++i) a[i] = 0;
  std::vector<uint8_t> b(a.begin(), a.begin() + 140);
  b.insert(b.end(), 40, 1);
  b.insert(b.end(), a.begin() + 170, a.end());
  // Equal is not enough: a tuple must score above the threshold to be emitted. The input is that
  // of the previous test, where the threshold of 20 let the same tuple through.
  f_->limits.ungapped_threshold = 100;  // the lone tuple scores exactly 100
  auto t = Chain({{100, 140, 0}, {180, 200, 10}});
  Run(a, b);
  auto mas = MAs();
  ASSERT_EQ(mas.size(), 1u);
  EXPECT_EQ(mas[0]->tuples, t[0]);
}

// Mirrors the tuple line of the warning byte for byte, labels and padding included, because the
// whole error text is compared.
std::string TupleLine(long bl, long el, long br, long er, long diag, long size) {
  char buf[256];
  std::snprintf(buf, sizeof buf,
                "\t tuple : [(TBL:%9ld,TEL:%9ld),(TBR:%9ld,TBL:%9ld)] \t diag : %9ld \t size : "
                "%9ld \n",
                bl, el, br, er, diag, size);
  return buf;
}

TEST_F(AssembleTest, OutOfOrderTuplesWarnRemoveOneAndRestart) {
  const std::string warning = "* Warning : \"negative gap size in RESOLVE_OVERLAPS\" \n";
  struct Case {
    const char* name;
    std::vector<TupleDesc> tuples;
    std::string err;
    std::string out;
  } cases[] = {
      // No tuple before P: the tuple after P goes.
      {"no predecessor",
       {{100, 140, 0}, {60, 80, 0}},
       "\n" + warning +
           "\t tuple : [(TBL:      100,TEL:      140),(TBR:      100,TBL:      140)] \t diag : "
           "        0 \t size :        40 \n"
           "\t tuple : [(TBL:       60,TEL:       80),(TBR:       60,TBL:       80)] \t diag : "
           "        0 \t size :        20 \n",
       "mas 1 tuples 1 first 140\n"},
      // P is not longer than the later tuple: P goes; the restart meets the pair again.
      {"short P",
       {{100, 140, 0}, {140, 150, 0}, {60, 80, 0}},
       "\n" + warning + TupleLine(140, 150, 140, 150, 0, 10) + TupleLine(60, 80, 60, 80, 0, 20) +
           warning + TupleLine(100, 140, 100, 140, 0, 40) + TupleLine(60, 80, 60, 80, 0, 20),
       "mas 1 tuples 1 first 140\n"},
      // P is longer: the tuple after it goes and the rest is joined again.
      {"long P",
       {{100, 140, 0}, {140, 170, 0}, {60, 80, 0}},
       "\n" + warning + TupleLine(140, 170, 140, 170, 0, 30) + TupleLine(60, 80, 60, 80, 0, 20),
       "mas 1 tuples 2 first 140\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = vrim_test::RunInChild([&] {
      // A small overlap cost lets joining pay although the tuples are out of order.
      t_.opt.gv_score_absmax = 0;
      const auto a = RandomLetters(300, 7);
      const auto b = a;
      Chain(c.tuples);
      // With a progress line pending, the first message starts with a newline. The expected text
      // of the short P case has it only before the first of its two warnings.
      gv_progress_pending = 1;
      Run(a, b);
      int n = 0, nt = 0;
      int32_t end = -1;
      for (MA* m = f_->assembly.list_MA_head; m; m = m->next) {
        ++n;
        end = m->tuples->end_R;
        for (Tuple* t = m->tuples; t; t = t->next) ++nt;
      }
      // The result is printed so that it can be compared through r.out. The last number is the
      // end_R of the first tuple, 140 when the tuple from 100 to 140 has survived.
      std::printf("mas %d tuples %d first %d\n", n, nt, static_cast<int>(end));
      if (chain_->tuples) std::printf("chain not empty\n");
    });
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.out, c.out);
  }
}

}  // namespace
