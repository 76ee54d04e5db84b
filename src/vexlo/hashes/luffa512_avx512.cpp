// Luffa-512 on AVX-512 (VL) instructions over 256-bit registers, for processors that have AVX-512 F, BW and
// VL (the caller checks): the body of the vector forms (luffa512_vector_body.hpp) with the S-box as
// three-input logic and each rotation one instruction. Same digest as Luffa512Digest for every message; any
// thread.
#if defined(__x86_64__)

#include <immintrin.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "vexlo/hashes/luffa512_shared.hpp"

namespace tevrin::vexlo {
namespace {

#include "vexlo/hashes/vector_ops_avx512.hpp"

template <int n>
[[gnu::always_inline]] inline __m256i RotlXor(__m256i a, __m256i x) {
    return _mm256_rol_epi32(a, n) ^ x;
}
[[gnu::always_inline]] inline __m256i RotlByLane(__m256i x) {
    return _mm256_rolv_epi32(x, _mm256_setr_epi32(0, 1, 2, 3, 4, 0, 0, 0));
}

// Each output bit of the S-box is one function of a0, a1, a2 where a3 is clear and another where it is
// set (the tables follow from the S-box).
[[gnu::always_inline]] inline void SubCrumb(__m256i& a0, __m256i& a1, __m256i& a2, __m256i& a3) {
    const __m256i b0 = LogicBy<0x17, 0x4b>(a3, a0, a1, a2);
    const __m256i b1 = LogicBy<0x1b, 0xb8>(a3, a0, a1, a2);
    const __m256i b2 = LogicBy<0xc2, 0x9b>(a3, a0, a1, a2);
    const __m256i b3 = LogicBy<0x67, 0x31>(a3, a0, a1, a2);
    a0 = b0, a1 = b1, a2 = b2, a3 = b3;
}

#include "vexlo/hashes/luffa512_vector_body.hpp"

}  // namespace

void Luffa512DigestAvx512(const uint8_t* data, size_t size, uint8_t* digest) {
    VectorDigest(data, size, digest);
}

}  // namespace tevrin::vexlo

#endif  // defined(__x86_64__)
