// JH-512 on AVX-512 (VL) instructions over SSE-sized registers, for processors that have AVX-512 F, BW and
// VL (the caller checks): the body of the vector forms (jh512_vector_body.hpp) with the S-boxes, the sums
// and the bit swaps as three-input logic. Same digest as Jh512Digest for every message; any thread.
#if defined(__x86_64__)

#include <immintrin.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "vexlo/hashes/jh512_shared.hpp"

namespace tevrin::vexlo {
namespace {

#include "vexlo/hashes/vector_ops_avx512.hpp"

constexpr auto kXorAnd = [](bool a, bool b, bool c) { return a != (b && c); };         // a ^ (b & c)
constexpr auto kXorAndNot = [](bool a, bool b, bool c) { return a != (b && !c); };     // a ^ (b & ~c)
constexpr auto kXorNotAnd = [](bool a, bool b, bool c) { return a != (!b && c); };     // a ^ (~b & c)
constexpr auto kXorOr = [](bool a, bool b, bool c) { return a != (b || c); };          // a ^ (b | c)
constexpr auto kNotXorNotAnd = [](bool a, bool b, bool c) { return a == (!b && c); };  // ~a ^ (~b & c)
constexpr auto kMuxNot = [](bool a, bool b, bool c) { return a ? !b : c; };            // a ? ~b : c

// A circuit with the S-boxes' truth table, its gates merged in threes, four instructions deep.
[[gnu::always_inline]] inline void SBox(__m128i& x0, __m128i& x1, __m128i& x2, __m128i& x3, __m128i k) {
    const __m128i y0 = Logic<TruthTable(kXorNotAnd)>(x0, x2, k);  // x0 ^ (~x2 & k)
    const __m128i t = Logic<TruthTable(kXorAnd)>(k, y0, x1);      // k ^ (y0 & x1)
    // y0 ^ (x2 & ~x3) = x0 ^ (x2 ? ~x3 : k)
    const __m128i z0 = x0 ^ Logic<TruthTable(kMuxNot)>(x2, x3, k);
    const __m128i z3 = Logic<TruthTable(kNotXorNotAnd)>(x3, x1, x2);    // ~x3 ^ (~x1 & x2)
    const __m128i z1 = Logic<TruthTable(kXorAndNot)>(x1, x2, x0 ^ x3);  // x1 ^ (z0 & x2)
    const __m128i z2 = Logic<TruthTable(kXorAndNot)>(x2, z0, z3);       // x2 ^ (z0 & ~z3)
    const __m128i w0 = Logic<TruthTable(kXorOr)>(z0, z1, z3);
    x3 = Logic<TruthTable(kXorAnd)>(z3, z1, z2);
    x1 = Logic<TruthTable(kXorAnd)>(z1, t, w0);
    x2 = z2 ^ t;
    x0 = w0;
}

template <int s>
[[gnu::always_inline]] inline __m128i SwapGroups(__m128i x, __m128i m) {
    return Logic<kSelect>(m, _mm_srli_epi64(x, s), _mm_slli_epi64(x, s));
}

#include "vexlo/hashes/jh512_vector_body.hpp"

}  // namespace

void Jh512DigestAvx512(const uint8_t* data, size_t size, uint8_t* digest) {
    VectorDigest(data, size, digest);
}

}  // namespace tevrin::vexlo

#endif  // defined(__x86_64__)
