// Letter codes: the byte table and the four code tables.
#include <gtest/gtest.h>

#include <string>

#include "sequence/codes.h"

namespace {

// Checks the letter tables, where a letter's code is its index in this string: 16 upper-case
// letters, then the same letters in lower case, 16 higher. The expected tables are written as
// strings in this same order.
const std::string kLetters = "ACGTRYNUKWSMVHDBacgtrynukwsmvhdb";

TEST(LetterCodes, ByteTable) {
  for (int b = 0; b < 256; ++b) {
    const size_t at = kLetters.find(static_cast<char>(b));
    const int expected = (b != 0 && at != std::string::npos) ? static_cast<int>(at) : -1;
    EXPECT_EQ(vrim::kByteToCode[b], expected) << b;
  }
  EXPECT_EQ(std::string(vrim::code_letters), kLetters);
}

int C(char c) {
  return vrim::kByteToCode[static_cast<unsigned char>(c)];
}

// U maps to A but A maps to T, so complementing twice turns U into T.
TEST(LetterCodes, Complement) {
  const std::string from = "ACGTRYNUKWSMVHDB";
  const std::string to = "TGCAYRNAMWSKBDHV";
  for (size_t i = 0; i < from.size(); ++i) {
    EXPECT_EQ(vrim::code_complement[C(from[i])], C(to[i])) << from[i];
    const char lf = static_cast<char>(from[i] - 'A' + 'a');
    const char lt = static_cast<char>(to[i] - 'A' + 'a');
    EXPECT_EQ(vrim::code_complement[C(lf)], C(lt)) << lf;
  }
}

TEST(LetterCodes, NucleotideAndNokey) {
  const std::string nuc = "0123010300000000";
  const std::string nokey = "0000001011111111";
  for (int c = 0; c < 32; ++c) {
    // The remainder holds both cases of a letter to one expected value.
    EXPECT_EQ(vrim::code_nucleotide[c], nuc[c % 16] - '0') << c;
    EXPECT_EQ(vrim::code_nokey_default[c], nokey[c % 16] - '0') << c;
  }
}

}  // namespace
