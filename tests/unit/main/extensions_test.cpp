// The block of long-only options after the usage text: one line per option, the help texts in
// one column (but for an option wider than it), every line within 79 columns.
#include "main/extensions.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

std::vector<std::string> UsageLines() {
  std::string block;
  vrim::AppendExtensionUsage(block);
  std::vector<std::string> lines;
  std::istringstream in(block);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(ExtensionUsage, OneLinePerOptionAfterTheHeading) {
  const std::vector<std::string> lines = UsageLines();
  size_t options = 0;
  while (vrim::kExtensionOptions[options].name) ++options;
  ASSERT_EQ(lines.size(), options + 1);
  EXPECT_EQ(lines[0], "  Extensions (long options only):");
  for (size_t i = 0; i < options; ++i) {
    const vrim::ExtensionOption& o = vrim::kExtensionOptions[i];
    EXPECT_EQ(lines[i + 1].find(std::string("      ") + o.name), 0u) << lines[i + 1];
  }
}

TEST(ExtensionUsage, HelpTextsShareOneColumnAndLinesFit79Columns) {
  const std::vector<std::string> lines = UsageLines();
  size_t column = std::string::npos;
  for (size_t i = 1; i < lines.size(); ++i) {
    const std::string help = vrim::kExtensionOptions[i - 1].help;
    const size_t at = lines[i].size() - help.size();
    ASSERT_EQ(lines[i].substr(at), help);
    // At least two blanks between the option and its help text.
    EXPECT_EQ(lines[i].substr(at - 2, 2), "  ") << lines[i];
    if (column == std::string::npos) column = at;
    // An option too wide for the column has its help two blanks after it.
    const size_t option_end = lines[i].find_last_not_of(' ', at - 1) + 1;
    EXPECT_EQ(at, option_end + 2 > column ? option_end + 2 : column) << lines[i];
    EXPECT_LE(lines[i].size(), 79u) << lines[i];
  }
}

}  // namespace
