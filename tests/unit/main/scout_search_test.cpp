// The boxes of the two-phase search: which scout alignments make one, their padding clipped
// to the sequences, and the merging of boxes that overlap on both sequences.
#include "main/scout_search.h"

#include <gtest/gtest.h>

#include <vector>

#include "assembly/ma.h"

namespace {

using vrim::kScoutMinLength;
using vrim::kScoutPad;
using vrim::MA;
using vrim::ScoutBox;

struct Span {
  int32_t record, begin_L, end_L, begin_R, end_R;
};

// A list of MAs with the given coordinates (and no tuples), freed with the test.
struct MAList {
  std::vector<MA> records;
  explicit MAList(const std::vector<Span>& spans) : records(spans.size()) {
    for (size_t i = 0; i < spans.size(); ++i) {
      MA& m = records[i];
      m = MA{};
      m.begin_L = spans[i].begin_L;
      m.end_L = spans[i].end_L;
      m.begin_R = spans[i].begin_R;
      m.end_R = spans[i].end_R;
      m.chunk_R = spans[i].record;
      m.next = i + 1 < spans.size() ? &records[i + 1] : nullptr;
    }
  }
  const MA* head() const { return records.empty() ? nullptr : &records[0]; }
};

void ExpectBox(const ScoutBox& b, int32_t record, int32_t a0, int32_t a1, int32_t b0, int32_t b1) {
  EXPECT_EQ(b.record, record);
  EXPECT_EQ(b.a0, a0);
  EXPECT_EQ(b.a1, a1);
  EXPECT_EQ(b.b0, b0);
  EXPECT_EQ(b.b1, b1);
}

TEST(ScoutBoxes, PaddedAndClippedToTheSequences) {
  static_assert(kScoutPad == 2000 && kScoutMinLength == 300);
  // first file 100000 letters; records of 50000 and 8000
  const MAList mas({{0, 10000, 10300, 20000, 20310}, {1, 500, 1500, 7000, 7900}});
  const std::vector<ScoutBox> boxes = vrim::ScoutBoxes(mas.head(), 100000, {50000, 8000});
  ASSERT_EQ(boxes.size(), 2u);
  ExpectBox(boxes[0], 0, 8000, 12300, 18000, 22310);
  // clipped at the first file's start and at the end of its record
  ExpectBox(boxes[1], 1, 0, 3500, 5000, 8000);
}

TEST(ScoutBoxes, ShortAlignmentsMakeNone) {
  // 299 letters on the first sequence (however long on the second), and an empty list
  const MAList mas({{0, 10000, 10299, 20000, 21000}});
  EXPECT_TRUE(vrim::ScoutBoxes(mas.head(), 100000, {50000}).empty());
  EXPECT_TRUE(vrim::ScoutBoxes(nullptr, 100000, {50000}).empty());
}

TEST(ScoutBoxes, MergedWhenOverlappingOnBothSequences) {
  const MAList mas({
      // two pieces of one diagonal 3000 apart: their padded boxes overlap on both
      {0, 30000, 31000, 60000, 61000},
      {0, 34000, 35000, 64000, 65000},
      // overlaps the first on the first sequence only (a repeat elsewhere in the second)
      {0, 30500, 31500, 90000, 91000},
      // the same coordinates in another record
      {1, 30000, 31000, 60000, 61000},
      // found first on the second sequence, joined to the merged pair through its A range
      {0, 36500, 37500, 55000, 63500},
  });
  const std::vector<ScoutBox> boxes = vrim::ScoutBoxes(mas.head(), 100000, {100000, 100000});
  ASSERT_EQ(boxes.size(), 3u);
  // sorted by record, then second-file start
  ExpectBox(boxes[0], 0, 28000, 39500, 53000, 67000);
  ExpectBox(boxes[1], 0, 28500, 33500, 88000, 93000);
  ExpectBox(boxes[2], 1, 28000, 33000, 58000, 63000);
}

}  // namespace
