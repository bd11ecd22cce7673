// The dot plot's labels: names shortened in the middle (7 letters, "...", 8), keeping an
// accession (the last "|" field) whole.
#include "output/dotplot.h"

#include <gtest/gtest.h>

namespace {

using vrim::ShortName;

TEST(DotplotNames, ShortNamesStayWhole) {
  EXPECT_EQ(ShortName("chr1", 18), "chr1");
  EXPECT_EQ(ShortName("exactly_eighteen_1", 18), "exactly_eighteen_1");
}

TEST(DotplotNames, TheAccessionFieldStays) {
  const struct {
    const char* name;
    const char* label;
  } cases[] = {
      {"gi|386593590|ref|NC_017063.1|", "gi|...NC_017063.1|"},
      {"gi|9626243|ref|NC_001416.1|", "gi|...NC_001416.1|"},
      {"sp|P12345|SOME_LONG_PROTEIN_NAME", "sp|P123...EIN_NAME"},
      {"scaffold_000123_of_assembly_v2", "scaffol...embly_v2"},
  };
  for (const auto& c : cases) {
    const std::string label = ShortName(c.name, 18);
    EXPECT_EQ(label, c.label) << c.name;
    EXPECT_LE(label.size(), 18u) << c.name;
  }
}

}  // namespace
