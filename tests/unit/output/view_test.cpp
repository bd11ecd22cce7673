#include "output/view.h"

#include <gtest/gtest.h>

#include <string>

#include "align_testkit.h"
#include "sequence/seqdata.h"

using namespace vrim;
using namespace vrim_test;

namespace {

std::vector<std::string> Lines(const std::string& s) {
  std::vector<std::string> v;
  size_t p = 0;
  while (p < s.size()) {
    size_t e = s.find('\n', p);
    v.push_back(s.substr(p, e - p));
    p = e + 1;
  }
  return v;
}

std::string Repeat(const std::string& unit, size_t n) {
  std::string s;
  while (s.size() < n) s += unit;
  s.resize(n);
  return s;
}

class View : public ::testing::Test {
 protected:
  void SetUp() override { DefaultScoring(t_, 3); }
  // The text view of ma into cap; seq1 gives the chunk sizes of a reverse MA.
  void Show(const uint8_t* L, const uint8_t* R, const MA* ma, CaptureOutput& cap,
            const SeqData* seq1 = nullptr) {
    ViewBlock view;
    view.out = cap.f;
    AlignCore core(t_.run);
    display_MA(L, R, ma, view, core, seq1);
  }
  TestRun t_;
};

TEST_F(View, EightyColumnsMakeOneBlockEightyOneMakeTwo) {
  auto T = Codes(Repeat("ACGTTGCA", 200));
  auto U = T;
  for (int n : {80, 81}) {
    CaptureOutput cap;
    TestMA t(0, 0, n, n, {{0, 0, n}});
    Show(T.data(), U.data(), &t.ma, cap);
    auto lines = Lines(cap.Text());
    if (n == 80) {
      ASSERT_EQ(lines.size(), 6u);
      EXPECT_EQ(lines[1].size(), 80u);
      EXPECT_EQ(lines[5], "");
    } else {
      ASSERT_EQ(lines.size(), 12u);
      EXPECT_EQ(lines[1].size(), 80u);
      EXPECT_EQ(lines[7], "A");
      EXPECT_EQ(lines[8], "|");
    }
  }
}

// Labels run right from the labelled column; first block of an MA starting at 0.
TEST_F(View, RulersAndMarks) {
  auto L = Codes(
           "ACGTAcgTAC"
           "GTU"),
       R = Codes(
           "ACGAAAGCAC"
           "GTT");
  CaptureOutput cap;
  TestMA t(0, 0, 13, 13, {{0, 0, 13}});
  Show(L.data(), R.data(), &t.ma, cap);
  auto lines = Lines(cap.Text());
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[0], "         |10 ");
  EXPECT_EQ(lines[1], "ACGTAcgTACGTU");
  EXPECT_EQ(lines[2], "|||.|.|:|||||");  // T/A, c/A other; g/G, U/T identical; T/C transition
  EXPECT_EQ(lines[3], "ACGAAAGCACGTT");
  EXPECT_EQ(lines[4], "         |10 ");
}

// A label needs decimal_width + column <= 79: at column 76 a three-digit position fits, a
// four-digit one does not.
TEST_F(View, LabelRoomAtColumn76) {
  auto T = Codes(Repeat("ACGTTGCA", 1200));
  auto U = T;
  {
    CaptureOutput cap;
    TestMA t(23, 23, 103, 103, {{23, 23, 80}});  // column 76 holds position 100
    Show(T.data(), U.data(), &t.ma, cap);
    auto lines = Lines(cap.Text());
    ASSERT_GE(lines.size(), 5u);
    EXPECT_EQ(lines[0].substr(76), "|100");
    EXPECT_EQ(lines[4].substr(76), "|100");
  }
  {
    CaptureOutput cap;
    TestMA t(923, 923, 1003, 1003, {{923, 923, 80}});  // column 76 holds position 1000
    Show(T.data(), U.data(), &t.ma, cap);
    auto lines = Lines(cap.Text());
    ASSERT_GE(lines.size(), 5u);
    EXPECT_EQ(lines[0].size(), 80u);
    EXPECT_EQ(lines[0].substr(66), "|990          ");
    EXPECT_EQ(lines[0].find("1000"), std::string::npos);
  }
}

// A label running past the alignment's last column is removed whole at the last flush.
TEST_F(View, LabelCutAtTheEnd) {
  auto T = Codes(Repeat("ACGTTGCA", 40));
  auto U = T;
  CaptureOutput cap;
  TestMA t(6, 28, 11, 33, {{6, 28, 5}});  // L 7..11 (label 10 at column 3), R 29..33
  Show(T.data(), U.data(), &t.ma, cap);
  auto lines = Lines(cap.Text());
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[0], "  ");     // "|10" would cross the end: cut at the space before it
  EXPECT_EQ(lines[4], " |30 ");  // fits: kept
}

// Reverse MA on a chunk of length 100 from begin_L 10: positions 90, 89, ...
TEST_F(View, ReverseLabelsCountDown) {
  SeqData seq;
  seq.nbchunks = 1;
  seq.chunksize = {100};
  seq.chunkstart = {0};
  auto T = Codes(Repeat("ACGTTGCA", 100));
  auto U = T;
  CaptureOutput cap;
  TestMA t(10, 0, 35, 25, {{10, 0, 25}});
  t.ma.reverse = 1;
  Show(T.data(), U.data(), &t.ma, cap, &seq);
  auto lines = Lines(cap.Text());
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[0], "|90       |80       |70  ");
  EXPECT_EQ(lines[1].substr(0, 1), std::string(1, code_letters[T[10]]));
  EXPECT_EQ(lines[4], "         |10       |20   ");
}

// Gap columns: '-' on the other letter line, a space on the mark line, no label there.
// Of two equal placements the gap goes on the first letter.
TEST_F(View, GapColumns) {
  auto L = Codes("GGGGGAAGGGGG"), R = Codes("GGGGGAGGGGG");
  CaptureOutput cap;
  TestMA t(0, 0, 12, 11, {{0, 0, 5}, {7, 6, 5}});
  Show(L.data(), R.data(), &t.ma, cap);
  auto lines = Lines(cap.Text());
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[1], "GGGGGAAGGGGG");
  EXPECT_EQ(lines[2], "||||| ||||||");
  EXPECT_EQ(lines[3], "GGGGG-AGGGGG");
  EXPECT_EQ(lines[0], "         |10");
  EXPECT_EQ(lines[4], "         ");  // "|10" from column 10 would cross the end
}

TEST_F(View, DecimalWidth) {
  EXPECT_EQ(decimal_width(0), 1);
  EXPECT_EQ(decimal_width(9), 1);
  EXPECT_EQ(decimal_width(10), 2);
  EXPECT_EQ(decimal_width(-5), 2);
  EXPECT_EQ(decimal_width(2147483647), 10);
}

}  // namespace
