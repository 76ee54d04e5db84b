// The word operations that the digests' AVX2 forms share: rotations of every 32-bit word of a register,
// by two shifts (AVX2 has no rotation), and the three-way sum. Only the *_avx2.cpp files include it, each
// inside its own unnamed namespace after <immintrin.h>, so that each compiles its own copy for AVX2 alone.
// Values only; any thread.
#pragma once

template <int n>
[[gnu::always_inline]] inline __m128i Rotl(__m128i x) {
    return _mm_slli_epi32(x, n) | _mm_srli_epi32(x, 32 - n);
}
template <int n>
[[gnu::always_inline]] inline __m256i Rotl(__m256i x) {
    return _mm256_slli_epi32(x, n) | _mm256_srli_epi32(x, 32 - n);
}

template <typename V>
[[gnu::always_inline]] inline V Xor3(V a, V b, V c) {
    return a ^ b ^ c;
}
