// The interchange formats' pieces: the alignment rows (the text view's own columns), the
// number forms of blastn's table, the BED score, and the dot plot's ticks.
#include <gtest/gtest.h>

#include <string>

#include "align_testkit.h"
#include "output/columns.h"
#include "output/dotplot.h"
#include "output/number_forms.h"
#include "output/view.h"

using namespace vrim;
using namespace vrim_test;

namespace {

class Rows : public ::testing::Test {
 protected:
  void SetUp() override { DefaultScoring(t_, 3); }
  TestRun t_;
  // Built from t_.run, so t_ has to be declared before it: members are initialised in order of
  // declaration.
  AlignCore core_{t_.run};
};

// The letter lines of the text view, blocks joined.
void ViewRows(AlignCore& core, const std::vector<uint8_t>& L, const std::vector<uint8_t>& R,
              const MA& ma, std::string& first, std::string& second) {
  CaptureOutput cap;
  ViewBlock view;
  view.out = cap.f;
  display_MA(L.data(), R.data(), &ma, view, core, nullptr);
  const std::string text = cap.Text();
  size_t p = 0;
  for (int line = 0; p < text.size(); ++line) {
    const size_t e = text.find('\n', p);
    const std::string s = text.substr(p, e - p);
    if (line % 6 == 1) first += s;
    if (line % 6 == 3) second += s;
    p = e + 1;
  }
}

TEST_F(Rows, GapColumnOnTheFirstLetter) {
  auto L = Codes("GGGGGAAGGGGG"), R = Codes("GGGGGAGGGGG");
  TestMA t(0, 0, 12, 11, {{0, 0, 5}, {7, 6, 5}});
  AlignedRows rows;
  CollectColumns(L.data(), R.data(), &t.ma, core_, t_.run, rows);
  EXPECT_EQ(rows.first, "GGGGGAAGGGGG");
  EXPECT_EQ(rows.second, "GGGGG-AGGGGG");
  // 11 matches of 5, one gap column opening at -16.
  EXPECT_EQ(rows.score, 11 * 5 - 16);
  EXPECT_EQ(rows.gap_openings, 1);
}

// A run of gap columns in one row costs one opening and an extension per further column; a
// gap in the other row right after it opens again.
TEST_F(Rows, ScoreOfGapRuns) {
  auto L = Codes("GGGGGAAAGGGGG"), R = Codes("GGGGGGGGGG");
  TestMA t(0, 0, 13, 10, {{0, 0, 5}, {8, 5, 5}});
  AlignedRows rows;
  CollectColumns(L.data(), R.data(), &t.ma, core_, t_.run, rows);
  EXPECT_EQ(rows.first, "GGGGGAAAGGGGG");
  EXPECT_EQ(rows.second, "GGGGG---GGGGG");
  EXPECT_EQ(rows.score, 10 * 5 - 16 - 2 * 4);
  EXPECT_EQ(rows.gap_openings, 1);
}

// Flanks on both sides, a gap region with an indel, blocks of 80 and more, lower case:
// the rows are the view's letter lines, column for column.
TEST_F(Rows, AgreeWithTheTextView) {
  struct Case {
    std::string l, r;
    int32_t bl, br, el, er;
    std::vector<std::array<int32_t, 3>> tuples;
  };
  const std::string unit = "ACGTTGCAAGGCTTAC";
  std::string longL, longR;
  for (int i = 0; i < 8; ++i) longL += unit;
  longR = longL.substr(0, 60) + "T" + longL.substr(60);
  const Case cases[] = {
      {"GGGGGAAGGGGG", "GGGGGAGGGGG", 0, 0, 12, 11, {{0, 0, 5}, {7, 6, 5}}},
      {"ttACGTGGCATTCAGGAACC", "tACGTGCATTCAGGTAACC", 0, 0, 20, 19, {{6, 5, 8}}},
      {longL, longR, 0, 0, 128, 129, {{0, 0, 40}, {90, 91, 38}}},
  };
  for (const Case& c : cases) {
    auto L = Codes(c.l), R = Codes(c.r);
    TestMA t(c.bl, c.br, c.el, c.er, {});
    vrim::Tuple* prev = nullptr;
    for (const auto& x : c.tuples) {
      vrim::Tuple* tu = MakeTuple(x[0], x[1], x[2]);
      t.owned.push_back(tu);
      (prev ? prev->next : t.ma.tuples) = tu;
      prev = tu;
    }
    AlignedRows rows;
    CollectColumns(L.data(), R.data(), &t.ma, core_, t_.run, rows);
    std::string first, second;
    ViewRows(core_, L, R, t.ma, first, second);
    EXPECT_EQ(rows.first, first) << c.l;
    EXPECT_EQ(rows.second, second) << c.r;
    std::string ungapped;
    for (char ch : rows.first)
      if (ch != '-') ungapped += ch;
    EXPECT_EQ(ungapped, c.l.substr(c.bl, c.el - c.bl));
  }
}

TEST(RowsComplement, ReversedComplementedCaseKept) {
  std::string row = "ACg-TNu";
  // Works in place. Read from the end, u, N, T, -, g, C, A become a, N, A, -, c, G, T: gaps and N
  // stay, and U pairs like T.
  ReverseComplementRow(row);
  EXPECT_EQ(row, "aNA-cGT");
}

TEST(BlastNumbers, EvalueForms) {
  // Decimals drop as the value grows: an exponent for 0.00089, three decimals for 0.051, two for
  // 0.13, one for 1.8 and none for 14.2. The double nearest 0.995 lies just below it, hence
  // "0.99".
  const struct {
    double v;
    const char* text;
  } cases[] = {
      {0, "0.0"},
      {1e-181, "0.0"},
      {1e-180, "1.00e-180"},
      {4.8e-132, "4.80e-132"},
      {2.38e-8, "2.38e-08"},
      {0.00089, "8.90e-04"},
      {0.0026, "0.003"},
      {0.051, "0.051"},
      {0.13, "0.13"},
      {0.995, "0.99"},
      {1.8, "1.8"},
      {14.2, "14"},
      {214, "214"},
  };
  for (const auto& c : cases) {
    char buf[32];
    FormatBlastEvalue(c.v, buf, sizeof buf);
    EXPECT_STREQ(buf, c.text) << c.v;
  }
}

// Up to 99.9 one decimal, then the integer part, from 100000 on the exponent form.
TEST(BlastNumbers, BitScoreForms) {
  const struct {
    double v;
    const char* text;
  } cases[] = {
      {9.5, "9.5"},   {38.14, "38.1"},    {99.9, "99.9"},     {99.95, "99"},
      {477.6, "477"}, {89567.3, "89567"}, {99999.0, "99999"}, {3052000, "3.052e+06"},
  };
  for (const auto& c : cases) {
    char buf[32];
    FormatBlastBitScore(c.v, buf, sizeof buf);
    EXPECT_STREQ(buf, c.text) << c.v;
  }
}

TEST(BedScore, RoundedBitScoreWithin0And1000) {
  const struct {
    double bits;
    long score;
  } cases[] = {{-3, 0}, {0, 0}, {28.4, 28}, {28.5, 29}, {999.4, 999}, {1000, 1000}, {5e4, 1000}};
  // Halves round up, so 28.5 gives 29, and values outside the range are moved to its nearer end.
  for (const auto& c : cases) EXPECT_EQ(BedScore(c.bits), c.score) << c.bits;
}

TEST(DotplotTicks, StepsAndUnits) {
  EXPECT_EQ(TickStep(5), 1);
  EXPECT_EQ(TickStep(100), 10);
  EXPECT_EQ(TickStep(109), 10);
  // Steps are 1, 2 or 5 times a power of ten. A step of 10 still serves 109, but 110 would hold 11
  // of them and moves on to 20.
  EXPECT_EQ(TickStep(110), 20);
  EXPECT_EQ(TickStep(48502), 5000);
  EXPECT_EQ(TickStep(1667000), 200000);
  EXPECT_EQ(TickStep(3100000000), 500000000);
  // The second argument is the tick step. Zero carries no unit, and 2500000000 stays in Mb.
  EXPECT_EQ(TickLabel(0, 200000), "0");
  EXPECT_EQ(TickLabel(50, 10), "50 bp");
  EXPECT_EQ(TickLabel(45000, 5000), "45 kb");
  EXPECT_EQ(TickLabel(400000, 200000), "400 kb");
  EXPECT_EQ(TickLabel(2000000, 1000000), "2 Mb");
  EXPECT_EQ(TickLabel(2500000000, 500000000), "2500 Mb");
}

}  // namespace
