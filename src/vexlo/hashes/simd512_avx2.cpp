// SIMD-512 on AVX2 registers, for processors that have AVX2 (the caller checks): the body of the vector
// forms (simd512_vector_body.hpp) with rotations by two shifts and the steps' boolean functions by plain
// bitwise operations. Same digest as Simd512Digest for every message; any thread.
#if defined(__x86_64__)

#include <immintrin.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "vexlo/hashes/simd512_shared.hpp"

namespace tevrin::vexlo {
namespace {

#include "vexlo/hashes/vector_ops_avx2.hpp"

[[gnu::always_inline]] inline __m256i Choose(__m256i a, __m256i b, __m256i c) { return ((b ^ c) & a) ^ c; }
[[gnu::always_inline]] inline __m256i Majority(__m256i a, __m256i b, __m256i c) {
    return (a & b) | ((a | b) & c);
}

#include "vexlo/hashes/simd512_vector_body.hpp"

}  // namespace

void Simd512DigestAvx2(const uint8_t* data, size_t size, uint8_t* digest) {
    VectorDigest(data, size, digest);
}

}  // namespace tevrin::vexlo

#endif  // defined(__x86_64__)
