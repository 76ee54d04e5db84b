// Luffa-512 on AVX2 registers, for processors that have AVX2 (the caller checks): the body of the vector
// forms (luffa512_vector_body.hpp) with rotations by two shifts and the S-box by plain bitwise operations.
// Same digest as Luffa512Digest for every message; any thread.
#if defined(__x86_64__)

#include <immintrin.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "vexlo/hashes/luffa512_shared.hpp"

namespace tevrin::vexlo {
namespace {

#include "vexlo/hashes/vector_ops_avx2.hpp"

// The rotation's two halves are combined with x by exclusive or: they do not overlap, and x joins last,
// so that the rotation does not wait for it.
template <int n>
[[gnu::always_inline]] inline __m256i RotlXor(__m256i a, __m256i x) {
    return (_mm256_slli_epi32(a, n) ^ _mm256_srli_epi32(a, 32 - n)) ^ x;
}
[[gnu::always_inline]] inline __m256i RotlByLane(__m256i x) {
    const __m256i left = _mm256_setr_epi32(0, 1, 2, 3, 4, 0, 0, 0);
    const __m256i right = _mm256_setr_epi32(32, 31, 30, 29, 28, 32, 32, 32);  // a count of 32 gives zero
    return _mm256_sllv_epi32(x, left) | _mm256_srlv_epi32(x, right);
}

#include "vexlo/hashes/luffa512_sub_crumb.hpp"
#include "vexlo/hashes/luffa512_vector_body.hpp"

}  // namespace

void Luffa512DigestAvx2(const uint8_t* data, size_t size, uint8_t* digest) {
    VectorDigest(data, size, digest);
}

}  // namespace tevrin::vexlo

#endif  // defined(__x86_64__)
