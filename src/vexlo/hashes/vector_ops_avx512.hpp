// The word operations that the digests' AVX-512 forms share, each one instruction on 128- and 256-bit
// registers (AVX-512 VL): rotations of every 32-bit word, and any bitwise function of three words given by
// its truth table (or of four, by two tables), the three-way sum among them. Only the *_avx512.cpp files
// include it, each inside its own unnamed namespace after <immintrin.h>, so that each compiles its own copy
// for AVX-512 alone. Values only; any thread.
#pragma once

template <int n>
[[gnu::always_inline]] inline __m128i Rotl(__m128i x) {
    return _mm_rol_epi32(x, n);
}
template <int n>
[[gnu::always_inline]] inline __m256i Rotl(__m256i x) {
    return _mm256_rol_epi32(x, n);
}

// The function whose truth table is `table`: bit 4a + 2b + c holds its value for the bits a, b, c.
template <int table>
[[gnu::always_inline]] inline __m128i Logic(__m128i a, __m128i b, __m128i c) {
    return _mm_ternarylogic_epi32(a, b, c, table);
}
template <int table>
[[gnu::always_inline]] inline __m256i Logic(__m256i a, __m256i b, __m256i c) {
    return _mm256_ternarylogic_epi32(a, b, c, table);
}

// The truth table of a function of three bits f(a, b, c), for Logic.
template <typename F>
constexpr int TruthTable(F f) {
    int table = 0;
    for (int i = 0; i < 8; ++i) table |= f((i >> 2 & 1) != 0, (i >> 1 & 1) != 0, (i & 1) != 0) << i;
    return table;
}
constexpr int kXor3 = 0x96;    // a ^ b ^ c
constexpr int kSelect = 0xca;  // a ? b : c

template <typename V>
[[gnu::always_inline]] inline V Xor3(V a, V b, V c) {
    return Logic<kXor3>(a, b, c);
}

// A function of four words by two truth tables: Logic<set>(a, b, c) where s is set and Logic<clear>(a, b,
// c) where s is clear; three instructions.
template <int set, int clear, typename V>
[[gnu::always_inline]] inline V LogicBy(V s, V a, V b, V c) {
    return Logic<kSelect>(s, Logic<set>(a, b, c), Logic<clear>(a, b, c));
}
