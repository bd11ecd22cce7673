// Letter codes: 0-15 are "ACGTRYNUKWSMVHDB", 16-31 the same letters in lower case.
#pragma once
#include <cstdint>

namespace vrim {

inline constexpr char code_letters[33] = "ACGTRYNUKWSMVHDBacgtrynukwsmvhdb";

// 2-bit nucleotide of each code (A=0, C=1, G=2, T=3; R as A, Y as C, U as T, others 0).
inline constexpr uint8_t code_nucleotide[32] = {0, 1, 2, 3, 0, 1, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0,
                                                0, 1, 2, 3, 0, 1, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0};

// Complement code; lower case complements to lower case.
inline constexpr uint8_t code_complement[32] = {3,  2,  1,  0,  5,  4,  6,  0,  11, 9,  10,
                                                8,  15, 14, 13, 12, 19, 18, 17, 16, 21, 20,
                                                22, 16, 27, 25, 26, 24, 31, 30, 29, 28};

// 1 when a seed window holding the letter yields no key, before -l.
inline constexpr uint8_t code_nokey_default[32] = {0, 0, 0, 0, 0, 0, 1, 0, 1, 1, 1, 1, 1, 1, 1, 1,
                                                   0, 0, 0, 0, 0, 0, 1, 0, 1, 1, 1, 1, 1, 1, 1, 1};

// Input byte -> letter code, or -1 for a byte that is not one of the 32 letters.
extern const int8_t kByteToCode[256];

// The run's code_nokey table: the default one, with the lower-case entries set when
// gp_lowercase is 1.
void ApplyLowercaseMasking(int32_t gp_lowercase, uint8_t code_nokey[32]);

}  // namespace vrim
