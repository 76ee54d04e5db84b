// JH-512 on SSE registers, for processors that have SSE4.1 (the caller checks): the body of the vector
// forms (jh512_vector_body.hpp) with the S-boxes, the sums and the bit swaps by two-input bitwise
// operations. Same digest as Jh512Digest for every message; any thread.
#if defined(__x86_64__)

#include <immintrin.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "vexlo/hashes/jh512_shared.hpp"

namespace tevrin::vexlo {
namespace {

// A circuit of 20 operations with the S-boxes' truth table.
[[gnu::always_inline]] inline void SBox(__m128i& x0, __m128i& x1, __m128i& x2, __m128i& x3, __m128i k) {
    x3 = ~x3;
    x0 ^= _mm_andnot_si128(x2, k);
    const __m128i t = k ^ (x0 & x1);
    x0 ^= x2 & x3;
    x3 ^= _mm_andnot_si128(x1, x2);
    x1 ^= x0 & x2;
    x2 ^= _mm_andnot_si128(x3, x0);
    x0 ^= x1 | x3;
    x3 ^= x1 & x2;
    x1 ^= t & x0;
    x2 ^= t;
}

[[gnu::always_inline]] inline __m128i Xor3(__m128i a, __m128i b, __m128i c) { return a ^ (b ^ c); }

template <int s>
[[gnu::always_inline]] inline __m128i SwapGroups(__m128i x, __m128i m) {
    return (_mm_srli_epi64(x, s) & m) | _mm_slli_epi64(x & m, s);
}

#include "vexlo/hashes/jh512_vector_body.hpp"

}  // namespace

void Jh512DigestSse41(const uint8_t* data, size_t size, uint8_t* digest) { VectorDigest(data, size, digest); }

}  // namespace tevrin::vexlo

#endif  // defined(__x86_64__)
