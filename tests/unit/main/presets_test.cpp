// Presets: each stands for its options exactly, as the run report and the results show, and
// its one-line description is the options it stands for.
#include "main/presets.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include "child_run.h"
#include "main/driver.h"

namespace {

using vrim_test::ChildResult;
using vrim_test::RunInChild;

const std::string kData = VRIM_TEST_DATA;
const std::string kFirst = kData + "/lambda_virus.fa";
const std::string kSecond = kData + "/lambda_mut3.fa";

ChildResult RunWhole(const std::vector<std::string>& args) {
  return RunInChild([&] {
    std::vector<std::string> words{"vrim"};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    std::exit(vrim::VrimMain(static_cast<int>(words.size()), argv.data()));
  });
}

// The report without its processor and wall-clock figures.
std::string MaskTimes(const std::string& err) {
  static const std::regex times("(cpu-time =|real-time spent =)[^\n]*");
  return std::regex_replace(err, times, "$1");
}

std::vector<std::string> PresetArgs(const vrim::Preset& p) {
  std::vector<std::string> args;
  for (const char* const* a = p.args; *a; ++a) args.emplace_back(*a);
  return args;
}

TEST(Presets, DescriptionIsTheOptionsItStandsFor) {
  int count = 0;
  for (const vrim::Preset* p = vrim::kPresets; p->name; ++p, ++count) {
    std::string joined;
    for (const std::string& a : PresetArgs(*p)) joined += (joined.empty() ? "" : " ") + a;
    EXPECT_EQ(joined, p->what) << p->name;
    EXPECT_EQ(vrim::FindPreset(p->name), p);
  }
  EXPECT_EQ(count, 3);
  EXPECT_EQ(vrim::FindPreset("Sensitive"), nullptr);
}

// The same results, report and exit status as the options given on the command line.
TEST(Presets, RunIsThatOfItsOptionsOnTheCommandLine) {
  for (const vrim::Preset* p = vrim::kPresets; p->name; ++p) {
    std::vector<std::string> spelled = PresetArgs(*p);
    spelled.insert(spelled.end(), {"-d", "2", kFirst, kSecond});
    const ChildResult by_name = RunWhole({"--preset", p->name, "-d", "2", kFirst, kSecond});
    const ChildResult by_options = RunWhole(spelled);
    EXPECT_EQ(by_name.status, 0) << p->name << by_name.err;
    EXPECT_EQ(by_name.status, by_options.status) << p->name;
    // a header line and at least one alignment
    EXPECT_LT(by_name.out.find('\n') + 1, by_name.out.size()) << p->name << by_name.out;
    EXPECT_EQ(by_name.out, by_options.out) << p->name;
    EXPECT_EQ(MaskTimes(by_name.err), MaskTimes(by_options.err)) << p->name;
    // and the same at every thread count
    const ChildResult threaded =
        RunWhole({"--threads", "8", "--preset", p->name, "-d", "2", kFirst, kSecond});
    EXPECT_EQ(threaded.out, by_name.out) << p->name;
    EXPECT_EQ(MaskTimes(threaded.err), MaskTimes(by_name.err)) << p->name;
  }
}

// Report lines worked out by hand: weights 2 bits a '#' and 1 an '@'; seeds in order of
// span; rho and delta of the sensitivity model for the first seed's weight and -m (both
// presets keep the default's 135 and 6: the scout chains with the run's distances).
TEST(Presets, ReportShowsTheirSettings) {
  const ChildResult sensitive = RunWhole({"--preset", "sensitive", "-d", "2", kFirst, kSecond});
  for (const char* line :
       {"  seed[0]: pattern = \"###-#@-##@##\", weight = 18 bits, span = 12 bases\n",
        "  seed[1]: pattern = \"###--#-#--#-###\", weight = 18 bits, span = 15 bases\n",
        "  seed[2]: pattern = \"#@#--##--#-##@#\", weight = 18 bits, span = 15 bases\n",
        "  seed[3]: pattern = \"##-#-#@#-##@-##\", weight = 20 bits, span = 15 bases\n",
        "  gap costs (open,extend) = -22,-5\n", "  mutation rate = 25%\n", "  rho    = 135\n",
        "  delta  = 6\n"})
    EXPECT_NE(sensitive.err.find(line), std::string::npos) << line << sensitive.err;
  EXPECT_EQ(sensitive.err.find("seed[4]"), std::string::npos);

  // The fast preset: the default's seeds, gaps and chaining distances, and the scout's seed
  // (22 bits: 2 a '#', 1 an '@').
  const ChildResult fast = RunWhole({"--preset", "fast", "-d", "2", kFirst, kSecond});
  for (const char* line :
       {"  seed[0]: pattern = \"###-#@-##@##\", weight = 18 bits, span = 12 bases\n"
        "  seed[1]: pattern = \"###--#-#--#-###\", weight = 18 bits, span = 15 bases\n"
        "  scout seed[0]: pattern = \"###-#@-##@##-##\", weight = 22 bits, span = 15 bases\n",
        "  gap costs (open,extend) = -16,-4\n", "  mutation rate = 25%\n", "  rho    = 135\n",
        "  delta  = 6\n"})
    EXPECT_NE(fast.err.find(line), std::string::npos) << line << fast.err;
  EXPECT_EQ(fast.err.find("seed[2]"), std::string::npos);
  EXPECT_EQ(fast.err.find("scout seed[1]"), std::string::npos);
}

// The rows of a -d 2 table with at least min_columns alignment columns (4th field), in order.
std::vector<std::string> LongRows(const std::string& table, long min_columns) {
  std::vector<std::string> rows;
  size_t at = 0;
  while (at < table.size()) {
    const size_t end = table.find('\n', at);
    const std::string row = table.substr(at, end - at);
    at = end == std::string::npos ? table.size() : end + 1;
    if (row.empty() || row[0] == '#') continue;
    size_t field = 0;
    for (int tabs = 0; tabs < 3; ++tabs) field = row.find('\t', field) + 1;
    if (std::strtol(row.c_str() + field, nullptr, 10) >= min_columns) rows.push_back(row);
  }
  return rows;
}

// The fast preset searches the default seeds again around what its scout finds: the
// lambda genome against three mutated pieces of it (96% identity, one long alignment each)
// gives the default's three rows byte for byte, and none of the default's weak rows that
// lie away from them.
TEST(Presets, FastGivesTheDefaultsLongAlignments) {
  const ChildResult plain = RunWhole({"-d", "2", kFirst, kSecond});
  const ChildResult fast = RunWhole({"--preset", "fast", "-d", "2", kFirst, kSecond});
  ASSERT_EQ(plain.status, 0);
  ASSERT_EQ(fast.status, 0);
  const std::vector<std::string> long_rows = LongRows(plain.out, 300);
  ASSERT_EQ(long_rows.size(), 3u) << plain.out;
  EXPECT_EQ(LongRows(fast.out, 300), long_rows);
  EXPECT_LT(LongRows(fast.out, 0).size(), LongRows(plain.out, 0).size());
}

}  // namespace
