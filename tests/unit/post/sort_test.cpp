/*
 * Checks the sorting of linked MA lists at each stage: the integer keys, the radix sort of one
 * list, the merge of the forward and reverse strands, and the merge into the result list. SetSort
 * turns an option value into a rule, and that rule goes into every sort and merge call, so a test
 * must set it first. Lists are chained through the MAs' own next pointers, so sorting relinks the
 * MAs of a pool and copies none. The tests then read the order back as pool indexes and compare
 * the tail separately. Damaged lists run in a child, where the warning text is compared as well.
 */
#include "post/sort.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "assembly/assembly_state.h"
#include "assembly/ma.h"
#include "base/messages.h"
#include "child_run.h"
#include "sequence/seqdata.h"

using namespace vrim;

namespace {

// A pool of MAs on the stack of the test, linked in the order given.
struct MAs {
  // Never resized after construction: the lists hold raw pointers into it, and a reallocation
  // would leave them dangling.
  std::vector<MA> v;
  explicit MAs(size_t n) : v(n) {
    for (MA& m : v) m = MA{};
  }
  MA* at(size_t i) { return &v[i]; }
  // Links the given elements in order and returns head; tail through t.
  MA* Link(const std::vector<int>& order, MA*& t) {
    // Relinks only the elements named in order, so one pool can serve several lists or be linked
    // afresh after a sort. An element may sit in one list at a time, since it has a single next.
    // An empty order gives a null head and tail.
    MA* h = nullptr;
    t = nullptr;
    for (int i : order) {
      MA* m = &v[static_cast<size_t>(i)];
      m->next = nullptr;
      if (t)
        t->next = m;
      else
        h = m;
      t = m;
    }
    return h;
  }
  // Indexes of the list from head, in order.
  std::vector<int> Order(const MA* h) const {
    std::vector<int> r;
    // The size test lets in one index more than the pool holds, so a list that loops back on
    // itself ends here and fails the comparison instead of running forever. The pointer difference
    // is an index only for MAs of this pool.
    for (const MA* p = h; p && r.size() <= v.size(); p = p->next)
      r.push_back(static_cast<int>(p - v.data()));
    return r;
  }
};

class Sort : public ::testing::Test {
 protected:
  SeqData s1, s2;
  void SetUp() override {
    s1.nbchunks = 2;
    s1.chunksize = {100, 60};
    // Each start is the sum of the sizes before it, and size is the sum of all: 0, 100 and 160 for
    // s1.
    s1.chunkstart = {0, 100};
    s1.size = 160;
    s2.nbchunks = 3;
    s2.chunksize = {10, 10, 10};
    s2.chunkstart = {0, 10, 20};
    s2.size = 30;
    SetSort(70);
    gv_progress_pending = 0;
  }
  // The -s value v, and the rule it gives over s1 and s2.
  void SetSort(int32_t v) {
    // The options must be filled before the rule is made from them. A test that changes s1 or s2
    // does so before calling SetSort, so that the rule is built from the new values.
    SetSortParameters(opt_, v);
    rule_ = MakeSortRule(opt_, &s1, &s2);
  }
  Options opt_;
  SortRule rule_;
  // The result list.
  MA* gv_MA_list_head = nullptr;
  // Head and tail start null for each test, which is the empty result that the first merge
  // expects.
  MA* gv_MA_list_tail = nullptr;
};

TEST_F(Sort, CriterionKeys) {
  // One MA serves all the checks below; fields keep their values from one check to the next unless
  // set again.
  MA m{};
  m.score = 42;
  EXPECT_EQ(key_score(&m, rule_), 42);
  m.entropy = 2.5f;
  EXPECT_EQ(key_entropy(&m, rule_), 2500);
  // Truncation toward zero, not floor: -2.5 gives -2.
  m.mutual_information = -0.0025f;
  EXPECT_EQ(key_mutual_information(&m, rule_), -2);
  m.mutual_information = 0.0f;
  EXPECT_EQ(key_mutual_information(&m, rule_), 0);
  m.score = 3;
  m.entropy = 1.5f;
  EXPECT_EQ(key_entropy_score(&m, rule_), 4);  // 4.5 truncated

  // First position: forward by distance of end_L to the chunk end, reverse by begin_L.
  m.chunk_L = 0;
  m.begin_L = 10;
  m.end_L = 30;
  m.reverse = 0;
  // Chunk 0 is 100 long, so 100 - 30 = 70; in chunk 1, 60 long, the same end gives 60 - 30 = 30.
  // On the reverse strand the key is begin_L itself, 10.
  EXPECT_EQ(key_first_position(&m, rule_), 70);
  m.chunk_L = 1;
  EXPECT_EQ(key_first_position(&m, rule_), 30);
  m.reverse = 1;
  EXPECT_EQ(key_first_position(&m, rule_), 10);

  m.begin_R = 5;
  m.end_R = 25;
  // INT_MAX - 5, with begin_R = 5: a smaller position has a larger key, so a descending sort puts
  // it first.
  EXPECT_EQ(key_second_position(&m, rule_), 2147483642);

  // The errors are nb_ts + nb_tv plus a gap count that differs by key: 3 + 3 = 6 for the
  // alignment, 3 + 2 = 5 for the first sequence and 3 + 1 = 4 for the second.
  m.nb_ts = 1;
  m.nb_tv = 2;
  m.gap_cols = 3;
  m.gap_cols_L = 2;
  m.gap_cols_R = 1;
  // 1000 - 6000 / 22 (= 272)
  EXPECT_EQ(key_alignment_identity(&m, rule_), 728);
  // 1000 - 5000 / 20
  EXPECT_EQ(key_first_identity(&m, rule_), 750);
  // With the ends swapped the length is -20; used with its sign it would give 1000 + 250 instead
  // of 750.
  m.begin_L = 30;
  m.end_L = 10;  // absolute value of the length
  EXPECT_EQ(key_first_identity(&m, rule_), 750);
  // 1000 - 4000 / 20
  EXPECT_EQ(key_second_identity(&m, rule_), 800);
  // Integer division before the subtraction: 1000 - 1000 / 3 = 667.
  m.nb_ts = 1;
  // One error is left over a length of 3. Dividing last would give (3000 - 1000) / 3 = 666, so 667
  // pins down the order of the operations.
  m.nb_tv = 0;
  m.gap_cols_R = 0;
  m.begin_R = 0;
  m.end_R = 3;
  EXPECT_EQ(key_second_identity(&m, rule_), 667);
}

TEST_F(Sort, ChunkKeys) {
  MA m{};
  m.chunk_L = 1;
  m.chunk_R = 2;
  EXPECT_EQ(key_first_chunk(&m, rule_), 1);
  EXPECT_EQ(key_second_chunk(&m, rule_), 2);
  // Chunk_R carries the factor. With the two chunks swapped the key would be 3 * 1 + 2 = 5, so
  // these values tell them apart.
  EXPECT_EQ(key_chunk_pair(&m, rule_), 3 * 2 + 1);
}

TEST_F(Sort, SetSortParameters) {
  struct Case {
    // The tens digit gives the rule and with it the chunk key; the units digit picks the sort key.
    // So 42 is rule 4, by first chunk, with key 2, mutual information; 70 sorts by score within
    // second chunks.
    int v;
    int rule;
    MAKeyFn key;
    // Null for rules 0 to 3, which have no chunk key.
    MAKeyFn chunk;
  };
  const Case cases[] = {
      {0, 0, key_score, nullptr},
      {18, 1, key_second_identity, nullptr},
      {31, 3, key_entropy, nullptr},
      {42, 4, key_mutual_information, key_first_chunk},
      {53, 5, key_entropy_score, key_second_chunk},
      {64, 6, key_first_position, key_second_chunk},
      {75, 7, key_second_position, key_second_chunk},
      {86, 8, key_alignment_identity, key_chunk_pair},
      {27, 2, key_first_identity, nullptr},
  };
  for (const Case& c : cases) {
    SetSort(c.v);
    EXPECT_EQ(rule_.gp_sort, c.v);
    EXPECT_EQ(rule_.gp_sort_rule, c.rule) << c.v;
    EXPECT_EQ(rule_.gp_sort_key, c.key) << c.v;
    EXPECT_EQ(rule_.gp_chunk_key, c.chunk) << c.v;
  }
}

TEST_F(Sort, RadixDescendingStableNegativeKeysByLowBits) {
  const int32_t scores[] = {5, -1, 0, 7, 5, INT_MAX, INT_MIN};
  MAs a(7);
  for (int i = 0; i < 7; ++i) a.at(i)->score = scores[i];
  MA* t;
  MA* h = a.Link({0, 1, 2, 3, 4, 5, 6}, t);
  // 1073741824 is 2^30, the highest bit examined. The 0 after it sorts single MAs; a 1 there moves
  // whole blocks of equal chunk key. Head and tail are updated in place.
  RadixSort_MAList(h, t, 1073741824, 0, rule_);
  // -1 sorts like INT_MAX (bit 31 is never looked at) and keeps its place before it;
  // INT_MIN sorts like 0 and stays after it.
  EXPECT_EQ(a.Order(h), (std::vector<int>{1, 5, 3, 0, 4, 2, 6}));
  EXPECT_EQ(t, a.at(6));
  EXPECT_EQ(t->next, nullptr);
}

TEST_F(Sort, RadixSingleAndEmpty) {
  MA* h = nullptr;
  MA* t = nullptr;
  RadixSort_MAList(h, t, 1073741824, 0, rule_);
  EXPECT_EQ(h, nullptr);
  MAs a(1);
  h = a.Link({0}, t);
  // Block mode on a lone MA must leave head and tail as they are.
  RadixSort_MAList(h, t, 1073741824, 1, rule_);
  EXPECT_EQ(h, a.at(0));
  EXPECT_EQ(t, a.at(0));
}

TEST_F(Sort, RadixBlocksKeyedByFirstMA) {
  SetSort(70);
  // Blocks [0 1] (chunk 0, key 1), [2] (chunk 1, key 50); the block keeps its inner order.
  MAs a(3);
  a.at(0)->chunk_R = 0, a.at(0)->score = 1;
  a.at(1)->chunk_R = 0, a.at(1)->score = 100;
  a.at(2)->chunk_R = 1, a.at(2)->score = 50;
  MA* t;
  MA* h = a.Link({0, 1, 2}, t);
  RadixSort_MAList(h, t, 1073741824, 1, rule_);
  // MA 1 scores 100, yet its block counts as 1, the score of MA 0, and so falls behind the 50 of
  // MA 2.
  EXPECT_EQ(a.Order(h), (std::vector<int>{2, 0, 1}));
  EXPECT_EQ(t, a.at(1));
}

// Blocks are determined again as the sort goes on, so separated runs of one chunk can fuse midway
// and keep an order that their keys alone would not give.
TEST_F(Sort, RadixBlocksFoundAnewJoinEqualChunks) {
  SetSort(70);
  // P (chunk 0, key 1), R (chunk 1, key 4), Q (chunk 0, key 2). Bit 2 sends R ahead and
  // leaves P, Q adjacent: they become one block keyed by P, so Q does not overtake P.
  MAs a(3);
  a.at(0)->chunk_R = 0, a.at(0)->score = 1;
  a.at(1)->chunk_R = 1, a.at(1)->score = 4;
  a.at(2)->chunk_R = 0, a.at(2)->score = 2;
  MA* t;
  MA* h = a.Link({0, 1, 2}, t);
  RadixSort_MAList(h, t, 1073741824, 1, rule_);
  EXPECT_EQ(a.Order(h), (std::vector<int>{1, 0, 2}));
  EXPECT_EQ(t, a.at(2));
  // Without blocks the same list is ordered by key alone.
  h = a.Link({0, 1, 2}, t);
  RadixSort_MAList(h, t, 1073741824, 0, rule_);
  EXPECT_EQ(a.Order(h), (std::vector<int>{1, 2, 0}));
}

TEST_F(Sort, SortStrandWithinSecondChunkRuns) {
  MAs a(5);
  const int chunk[] = {0, 0, 1, 1, 0};
  const int score[] = {1, 3, 2, 5, 9};
  for (int i = 0; i < 5; ++i) a.at(i)->chunk_R = chunk[i], a.at(i)->score = score[i];
  AssemblyState f;
  f.list_MA_head = a.Link({0, 1, 2, 3, 4}, f.list_MA_tail);
  SetSort(70);
  SortStrand_MAList(f, rule_);
  // Runs, not chunks, are sorted: MA 4 has the best score and is in chunk 0 like the first run,
  // but chunk 1 lies between, so it stays last.
  EXPECT_EQ(a.Order(f.list_MA_head), (std::vector<int>{1, 0, 3, 2, 4}));
  EXPECT_EQ(f.list_MA_tail, a.at(4));

  // Below 20 the whole list is sorted.
  f.list_MA_head = a.Link({0, 1, 2, 3, 4}, f.list_MA_tail);
  SetSort(10);
  SortStrand_MAList(f, rule_);
  EXPECT_EQ(a.Order(f.list_MA_head), (std::vector<int>{4, 3, 1, 2, 0}));
  EXPECT_EQ(f.list_MA_tail, a.at(0));

  AssemblyState empty;
  SortStrand_MAList(empty, rule_);
  EXPECT_EQ(empty.list_MA_head, nullptr);
}

TEST_F(Sort, MergeStrandsByKeyReverseFirstOnTies) {
  SetSort(0);
  MAs a(4);
  const int score[] = {5, 3, 5, 4};  // 0, 1 forward; 2, 3 reverse
  for (int i = 0; i < 4; ++i) a.at(i)->score = score[i];
  AssemblyState fwd, rev;
  fwd.list_MA_head = a.Link({0, 1}, fwd.list_MA_tail);
  rev.list_MA_head = a.Link({2, 3}, rev.list_MA_tail);
  MA* h;
  MA* t;
  MergeSort_forward_reverse(fwd, rev, h, t, rule_);
  EXPECT_EQ(a.Order(h), (std::vector<int>{2, 0, 3, 1}));
  EXPECT_EQ(t, a.at(1));
  // The strand lists' own fields stay as they were.
  EXPECT_EQ(fwd.list_MA_head, a.at(0));
  EXPECT_EQ(rev.list_MA_tail, a.at(3));
}

TEST_F(Sort, MergeStrandsByChunkThenKey) {
  SetSort(70);
  MAs a(5);
  // Forward: (chunk 0, 5), (chunk 1, 9). Reverse: (0, 7), (1, 9), (2, 1).
  const int chunk[] = {0, 1, 0, 1, 2};
  const int score[] = {5, 9, 7, 9, 1};
  for (int i = 0; i < 5; ++i) a.at(i)->chunk_R = chunk[i], a.at(i)->score = score[i];
  AssemblyState fwd, rev;
  fwd.list_MA_head = a.Link({0, 1}, fwd.list_MA_tail);
  rev.list_MA_head = a.Link({2, 3, 4}, rev.list_MA_tail);
  MA* h;
  MA* t;
  MergeSort_forward_reverse(fwd, rev, h, t, rule_);
  // Chunks ascend and scores descend within each. In chunk 1 both strands score 9, so reverse MA 3
  // precedes forward MA 1; chunk 2 exists only in reverse and is added at the end.
  EXPECT_EQ(a.Order(h), (std::vector<int>{2, 0, 3, 1, 4}));
  EXPECT_EQ(t, a.at(4));
}

TEST_F(Sort, MergeStrandsWithAnEmptyList) {
  MAs a(2);
  AssemblyState fwd, rev;
  fwd.list_MA_head = a.Link({0, 1}, fwd.list_MA_tail);
  MA* h = nullptr;
  MA* t = nullptr;
  MergeSort_forward_reverse(fwd, rev, h, t, rule_);
  EXPECT_EQ(h, a.at(0));
  EXPECT_EQ(t, a.at(1));
  MergeSort_forward_reverse(rev, fwd, h, t, rule_);
  EXPECT_EQ(h, a.at(0));
  EXPECT_EQ(t, a.at(1));
  AssemblyState e1, e2;
  // Head and tail still point at the previous list here, so the merge itself has to set them to
  // null.
  MergeSort_forward_reverse(e1, e2, h, t, rule_);
  EXPECT_EQ(h, nullptr);
  EXPECT_EQ(t, nullptr);
}

TEST_F(Sort, MergeStrandsCorruptedListWarnsAndCuts) {
  // The forward chain ends before the MA its tail field names.
  for (int rule : {0, 70}) {
    // Rules 0 and 70 merge along different paths, told apart by the warning text.
    auto r = vrim_test::RunInChild([this, rule] {
      SetSort(rule);
      MA m[4] = {};
      m[0].score = 9, m[1].score = 1, m[2].score = 5, m[3].score = 4;
      m[0].next = nullptr;  // forward: 0, tail claims 1
      m[2].next = &m[3];    // reverse: 2, 3
      AssemblyState fwd, rev;
      fwd.list_MA_head = &m[0];
      fwd.list_MA_tail = &m[1];
      rev.list_MA_head = &m[2];
      rev.list_MA_tail = &m[3];
      // With progress output pending, the expected warning starts with a newline; the other
      // warning tests leave this at 0 and expect none.
      gv_progress_pending = 1;
      MA* h;
      MA* t;
      MergeSort_forward_reverse(fwd, rev, h, t, rule_);
      // MA 0 scores highest and is taken first; then the forward chain ends too early, and the
      // merged list is cut there, without the reverse MAs.
      std::printf("%d %d %d", h == &m[0], t == &m[0], m[0].next == nullptr);
    });
    const std::string which = rule == 0 ? "non text chunk sorted" : "text chunk sorted";
    EXPECT_EQ(r.err, "\n* Warning : \"MergeSort_forward_reverse() : \\\"" + which +
                         "\\\" list is corrupted\" \n");
    EXPECT_EQ(r.out, "1 1 1");
    EXPECT_EQ(r.status, 0);
  }
}

TEST_F(Sort, MergeIntoResultRule0) {
  SetSort(0);
  MAs a(5);
  const int score[] = {9, 5, 1, 5, 2};  // result 0..2, new 3..4
  for (int i = 0; i < 5; ++i) a.at(i)->score = score[i];
  gv_MA_list_head = a.Link({0, 1, 2}, gv_MA_list_tail);
  MA* t;
  MA* h = a.Link({3, 4}, t);
  MergeSort_MALists(h, t, gv_MA_list_head, gv_MA_list_tail, rule_);
  // On the tie at 5 the MA already in the result, 1, stays ahead of the new MA 3.
  EXPECT_EQ(a.Order(gv_MA_list_head), (std::vector<int>{0, 1, 3, 4, 2}));
  EXPECT_EQ(gv_MA_list_tail, a.at(2));
}

TEST_F(Sort, MergeIntoResultByChunkRules2And5) {
  // Rule 2 has no gp_chunk_key, yet this merge orders by chunk_R for it just as for rule 5.
  for (int v : {20, 50}) {
    SetSort(v);
    MAs a(5);
    // Result: (0, 4), (1, 6); new: (0, 4), (1, 8), (2, 1).
    const int chunk[] = {0, 1, 0, 1, 2};
    const int score[] = {4, 6, 4, 8, 1};
    for (int i = 0; i < 5; ++i) a.at(i)->chunk_R = chunk[i], a.at(i)->score = score[i];
    gv_MA_list_head = a.Link({0, 1}, gv_MA_list_tail);
    MA* t;
    MA* h = a.Link({2, 3, 4}, t);
    MergeSort_MALists(h, t, gv_MA_list_head, gv_MA_list_tail, rule_);
    EXPECT_EQ(a.Order(gv_MA_list_head), (std::vector<int>{0, 2, 3, 1, 4})) << v;
    EXPECT_EQ(gv_MA_list_tail, a.at(4));
  }
}

TEST_F(Sort, MergeIntoResultEmptyLists) {
  SetSort(0);
  MAs a(2);
  MA* h = nullptr;
  MA* t = nullptr;
  MergeSort_MALists(h, t, gv_MA_list_head, gv_MA_list_tail, rule_);
  EXPECT_EQ(gv_MA_list_head, nullptr);
  h = a.Link({0, 1}, t);
  // An empty result takes over the new list's head and tail.
  MergeSort_MALists(h, t, gv_MA_list_head, gv_MA_list_tail, rule_);
  EXPECT_EQ(gv_MA_list_head, a.at(0));
  EXPECT_EQ(gv_MA_list_tail, a.at(1));
}

TEST_F(Sort, BlockInsertionByFirstChunk) {
  // Under these rules the new list goes in as one block, placed by chunk_L; scores play no part.
  for (int v : {10, 30, 40, 60, 70, 80}) {
    SetSort(v);
    MAs a(6);
    const int chunk[] = {1, 1, 3, 4, 0, 2};
    for (int i = 0; i < 6; ++i) a.at(i)->chunk_L = chunk[i];
    MA* t;
    MA* h;
    // Append: the result ends with chunk 1, the new list starts with chunk 3.
    gv_MA_list_head = a.Link({0, 1}, gv_MA_list_tail);
    h = a.Link({2}, t);
    MergeSort_MALists(h, t, gv_MA_list_head, gv_MA_list_tail, rule_);
    EXPECT_EQ(a.Order(gv_MA_list_head), (std::vector<int>{0, 1, 2})) << v;
    EXPECT_EQ(gv_MA_list_tail, a.at(2));
    // In front: chunk 0 before chunk 1.
    h = a.Link({4}, t);
    MergeSort_MALists(h, t, gv_MA_list_head, gv_MA_list_tail, rule_);
    EXPECT_EQ(a.Order(gv_MA_list_head), (std::vector<int>{4, 0, 1, 2}));
    EXPECT_EQ(gv_MA_list_tail, a.at(2));
    // Inside: chunk 2 before the first MA with chunk >= 2 (chunk 3).
    h = a.Link({5}, t);
    MergeSort_MALists(h, t, gv_MA_list_head, gv_MA_list_tail, rule_);
    EXPECT_EQ(a.Order(gv_MA_list_head), (std::vector<int>{4, 0, 1, 5, 2}));
    EXPECT_EQ(gv_MA_list_tail, a.at(2));
    // The pool ends with this pass, so no pointer into it may remain in the fixture.
    gv_MA_list_head = gv_MA_list_tail = nullptr;
  }
}

TEST_F(Sort, BlockInsertionEqualChunkGoesBefore) {
  SetSort(70);
  MAs a(3);
  a.at(0)->chunk_L = 1;
  a.at(1)->chunk_L = 2;
  a.at(2)->chunk_L = 1;
  gv_MA_list_head = a.Link({0, 1}, gv_MA_list_tail);
  MA* t;
  MA* h = a.Link({2}, t);
  // The search for a chunk >= 1 stops at MA 0, itself in chunk 1, so the new MA lands in front of
  // it. Ties thus fall the other way from the merges by score.
  MergeSort_MALists(h, t, gv_MA_list_head, gv_MA_list_tail, rule_);
  EXPECT_EQ(a.Order(gv_MA_list_head), (std::vector<int>{2, 0, 1}));
  EXPECT_EQ(gv_MA_list_tail, a.at(1));
}

TEST_F(Sort, BlockInsertionWarnsWhenNewTailHasSuccessor) {
  auto r = vrim_test::RunInChild([this] {
    SetSort(70);
    MA m[3] = {};
    m[0].chunk_L = 0;
    m[1].chunk_L = 1;
    m[2].chunk_L = 5;
    gv_MA_list_head = gv_MA_list_tail = &m[0];
    m[1].next = &m[2];  // new list 1 whose tail field names 1, but 1 goes on
    MA* h = &m[1];
    MA* t = &m[1];
    MergeSort_MALists(h, t, gv_MA_list_head, gv_MA_list_tail, rule_);
    // The block is still appended and the tail is the one the caller named, even though that MA
    // has a successor.
    std::printf("%d %d", gv_MA_list_tail == &m[1], m[0].next == &m[1]);
  });
  EXPECT_EQ(
      r.err,
      "* Warning : \"MergeSort_MALists() : \\\"query chunk sorted\\\" list is corrupted\" \n");
  EXPECT_EQ(r.out, "1 1");
}

TEST_F(Sort, MergeIntoResultCorruptedWarns) {
  for (int v : {0, 20}) {
    auto r = vrim_test::RunInChild([this, v] {
      SetSort(v);
      MA m[3] = {};
      m[0].score = 9;
      m[1].score = 1;
      m[2].score = 5;
      // Result list 0 whose tail field names 1, which is not on its chain.
      gv_MA_list_head = &m[0];
      gv_MA_list_tail = &m[1];
      MA* h = &m[2];
      MA* t = &m[2];
      MergeSort_MALists(h, t, gv_MA_list_head, gv_MA_list_tail, rule_);
      // MA 0, with 9, is taken first; its chain then ends before the named tail, and the result's
      // tail becomes MA 0.
      std::printf("%d", gv_MA_list_tail == &m[0]);
    });
    const std::string which = v == 0 ? "non chunk sorted" : "text chunk sorted";
    EXPECT_EQ(r.err,
              "* Warning : \"MergeSort_MALists() : \\\"" + which + "\\\" list is corrupted\" \n");
    EXPECT_EQ(r.out, "1");
  }
}

// The whole per-chunk sequence of rule 80 with one second-file chunk orders first-file
// chunks by their best MA.
TEST_F(Sort, Rule80OrdersFirstChunksByBestMA) {
  s2.nbchunks = 1;
  SetSort(80);
  MAs a(4);
  // chunk 0: scores 5, 3; chunk 1: scores 8, 2 (all on the forward strand, chunk_R 0).
  const int chunk[] = {0, 0, 1, 1};
  const int score[] = {3, 5, 2, 8};
  for (int i = 0; i < 4; ++i) a.at(i)->chunk_L = chunk[i], a.at(i)->score = score[i];
  for (int c = 0; c < 2; ++c) {
    AssemblyState fwd, rev;
    fwd.list_MA_head = a.Link({2 * c, 2 * c + 1}, fwd.list_MA_tail);
    // Puts the best MA of the chunk first, which the last sort relies on because it keys a block
    // by its first MA. Unsorted, the blocks would count as 3 and 2, and chunk 0 would wrongly
    // lead.
    SortStrand_MAList(fwd, rule_);
    MA* h;
    MA* t;
    MergeSort_forward_reverse(fwd, rev, h, t, rule_);
    RadixSort_MAList(h, t, 1073741824, 1, rule_);
    // Chunk 1 goes behind chunk 0, giving 1, 0, 3, 2 before the last sort.
    MergeSort_MALists(h, t, gv_MA_list_head, gv_MA_list_tail, rule_);
  }
  // Blocks [1 0] with key 5 and [3 2] with key 8 change places, each keeping its inner order.
  RadixSort_MAList(gv_MA_list_head, gv_MA_list_tail, 1073741824, 1, rule_);
  EXPECT_EQ(a.Order(gv_MA_list_head), (std::vector<int>{3, 2, 1, 0}));
  EXPECT_EQ(gv_MA_list_tail, a.at(0));
}

}  // namespace
