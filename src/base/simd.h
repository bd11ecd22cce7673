// Which vector routines this build compiles: the one place that tests the architecture.
//
// Every vector routine sits inside `#if VRIM_SIMD_SSE2` or `#if VRIM_SIMD_AVX2` and has a
// plain form, elsewhere or in the #else branch, with the same results; the plain forms are
// all that other architectures (arm64, ...) build. SSE2 is compiled in directly (every
// x86-64 has it); the AVX2 routines are compiled with VRIM_AVX2 (assembly/avx2_lookup.h)
// and chosen at run time. Building with -DVRIM_PLAIN_KERNELS=ON sets both to 0 on x86 too,
// so that the plain forms are tested there.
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
