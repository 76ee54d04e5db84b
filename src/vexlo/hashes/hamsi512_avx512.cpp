// Hamsi-512 on AVX-512 (VL) instructions over 256-bit registers, for processors that have AVX-512 F, BW and
// VL (the caller checks): the body of the vector forms (hamsi512_vector_body.hpp) with its rotations and
// three-input logic done by single instructions. Same digest as Hamsi512Digest for every message; any
// thread.
#if defined(__x86_64__)

#include <immintrin.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "vexlo/hashes/hamsi512_shared.hpp"

namespace tevrin::vexlo {
namespace {

#include "vexlo/hashes/vector_ops_avx512.hpp"

// Each output bit of the S-box is one function of a, b, c where d is clear and another where it is set
// (the tables follow from the S-box).
template <typename V>
[[gnu::always_inline]] inline void SBox(V& a, V& b, V& c, V& d) {
    const V na = Logic<0xc6>(a, b, c) ^ d;  // the table for a set d is the complement
    const V nb = LogicBy<0xa4, 0x9e>(d, a, b, c);
    const V nc = LogicBy<0x4d, 0xb4>(d, a, b, c);
    const V nd = LogicBy<0x25, 0xe9>(d, a, b, c);
    a = na, b = nb, c = nc, d = nd;
}

#include "vexlo/hashes/hamsi512_vector_body.hpp"

}  // namespace

void Hamsi512DigestAvx512(const uint8_t* data, size_t size, uint8_t* digest) {
    VectorDigest(data, size, digest);
}

}  // namespace tevrin::vexlo

#endif  // defined(__x86_64__)
