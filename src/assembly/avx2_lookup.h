// What the AVX2 kernels of assembly share: the byte-shuffle lookup of letter scores. Only
// where base/simd.h sets VRIM_SIMD_AVX2 (it also gives the VRIM_AVX2 attribute).
#pragma once
#include "base/simd.h"
#if VRIM_SIMD_AVX2
#include <immintrin.h>

#include <cstdint>

namespace vrim {

// Scores of 16 letters against one letter's table row (letters below 16, or below 32 when
// kWide).
template <bool kWide>
VRIM_AVX2 inline __m128i Lookup(const int8_t* row, __m128i letters) {
  const __m128i low =
      _mm_shuffle_epi8(_mm_load_si128(reinterpret_cast<const __m128i*>(row)), letters);
  if (!kWide) return low;
  const __m128i high =
      _mm_shuffle_epi8(_mm_load_si128(reinterpret_cast<const __m128i*>(row + 16)), letters);
  return _mm_blendv_epi8(low, high, _mm_slli_epi16(letters, 3));  // bit 4 of each letter
}

}  // namespace vrim
#endif  // VRIM_SIMD_AVX2
