// Hamsi-512 on AVX2 registers, for processors that have AVX2 (the caller checks): the body of the vector
// forms (hamsi512_vector_body.hpp) with rotations by two shifts and the S-box and the sums by plain bitwise
// operations. Same digest as Hamsi512Digest for every message; any thread.
#if defined(__x86_64__)

#include <immintrin.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "vexlo/hashes/hamsi512_shared.hpp"

namespace tevrin::vexlo {
namespace {

#include "vexlo/hashes/vector_ops_avx2.hpp"

#include "vexlo/hashes/hamsi512_sbox.hpp"
#include "vexlo/hashes/hamsi512_vector_body.hpp"

}  // namespace

void Hamsi512DigestAvx2(const uint8_t* data, size_t size, uint8_t* digest) {
    VectorDigest(data, size, digest);
}

}  // namespace tevrin::vexlo

#endif  // defined(__x86_64__)
