// Which vector routines this build compiles: the one place that tests the architecture.
//
// Every vector routine sits inside `#if VRIM_SIMD_SSE2` or `#if VRIM_SIMD_AVX2` and has a
// plain form, elsewhere or in the #else branch, with the same results; the plain forms are
// all that other architectures (arm64, ...) build. SSE2 is compiled in directly (every
// x86-64 has it); the AVX2 routines carry the VRIM_AVX2 attribute and run only where
// CpuHasAvx2() says so. Building with -DVRIM_PLAIN_KERNELS=ON sets both to 0 on x86 too, so
// that the plain forms are tested there.
#pragma once

#if !defined(VRIM_PLAIN_KERNELS) && defined(__SSE2__)
#define VRIM_SIMD_SSE2 1
#else
#define VRIM_SIMD_SSE2 0
#endif

#if !defined(VRIM_PLAIN_KERNELS) && (defined(__x86_64__) || defined(__i386__)) && \
    (defined(__GNUC__) || defined(__clang__))
#define VRIM_SIMD_AVX2 1
#else
#define VRIM_SIMD_AVX2 0
#endif

#if VRIM_SIMD_AVX2
// Compiles one routine for AVX2, the rest of the build staying generic.
#define VRIM_AVX2 __attribute__((target("avx2")))
#endif

namespace vrim {

// Whether this build has the AVX2 routines and this processor runs them.
inline bool CpuHasAvx2() {
#if VRIM_SIMD_AVX2
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
#else
  return false;
#endif
}

}  // namespace vrim
