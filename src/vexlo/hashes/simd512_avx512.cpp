// SIMD-512 on AVX-512 (VL) instructions over 256-bit registers, for processors that have AVX-512 F, BW and
// VL (the caller checks): the body of the vector forms (simd512_vector_body.hpp) with each rotation and
// each step's boolean function one instruction. Same digest as Simd512Digest for every message; any thread.
#if defined(__x86_64__)

#include <immintrin.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "vexlo/hashes/simd512_shared.hpp"

namespace tevrin::vexlo {
namespace {

#include "vexlo/hashes/vector_ops_avx512.hpp"

constexpr int kMajority = 0xe8;  // at least two of a, b, c
[[gnu::always_inline]] inline __m256i Choose(__m256i a, __m256i b, __m256i c) {
    return Logic<kSelect>(a, b, c);
}
[[gnu::always_inline]] inline __m256i Majority(__m256i a, __m256i b, __m256i c) {
    return Logic<kMajority>(a, b, c);
}

#include "vexlo/hashes/simd512_vector_body.hpp"

}  // namespace

void Simd512DigestAvx512(const uint8_t* data, size_t size, uint8_t* digest) {
    VectorDigest(data, size, digest);
}

}  // namespace tevrin::vexlo

#endif  // defined(__x86_64__)
