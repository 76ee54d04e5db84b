// CubeHash-512 on AVX-512 (VL) instructions over SSE-sized registers: the state as eight groups of four
// words that the round renames instead of moving, and each rotation one instruction, for processors that
// have AVX-512 F, BW and VL (the caller checks). Same digest as CubeHash512Digest for every message; any
// thread.
#if defined(__x86_64__)

#include <immintrin.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "vexlo/hashes/cubehash512_shared.hpp"

namespace tevrin::vexlo {
namespace {

constexpr size_t kBlockSize = 32;   // bytes
constexpr size_t kDigestSize = 64;  // bytes

#include "vexlo/hashes/vector_ops_avx512.hpp"

// The state as eight groups of four words: the lower half a0..a3, the upper half b0..b3.
struct State {
    __m128i a0, a1, a2, a3, b0, b1, b2, b3;
};

// One round; x_k is the lower group that meets b_k in the first addition. The exchanges between lower
// groups rename them instead of moving words: afterwards b_k meets x_(k ^ 3). Inside the upper groups the
// words move by shuffles.
[[gnu::always_inline]] inline void Round(__m128i& x0, __m128i& x1, __m128i& x2, __m128i& x3, __m128i& b0,
                                         __m128i& b1, __m128i& b2, __m128i& b3) {
    b0 = _mm_add_epi32(b0, x0), b1 = _mm_add_epi32(b1, x1), b2 = _mm_add_epi32(b2, x2),
    b3 = _mm_add_epi32(b3, x3);
    x0 = Rotl<7>(x0), x1 = Rotl<7>(x1), x2 = Rotl<7>(x2), x3 = Rotl<7>(x3);
    // Words i and i + 8 change places: b_k meets x_(k ^ 2).
    x2 ^= b0, x3 ^= b1, x0 ^= b2, x1 ^= b3;
    b0 = _mm_shuffle_epi32(b0, 0x4e), b1 = _mm_shuffle_epi32(b1, 0x4e);
    b2 = _mm_shuffle_epi32(b2, 0x4e), b3 = _mm_shuffle_epi32(b3, 0x4e);
    b0 = _mm_add_epi32(b0, x2), b1 = _mm_add_epi32(b1, x3), b2 = _mm_add_epi32(b2, x0),
    b3 = _mm_add_epi32(b3, x1);
    x0 = Rotl<11>(x0), x1 = Rotl<11>(x1), x2 = Rotl<11>(x2), x3 = Rotl<11>(x3);
    // Words i and i + 4: b_k meets x_(k ^ 3).
    x3 ^= b0, x2 ^= b1, x1 ^= b2, x0 ^= b3;
    b0 = _mm_shuffle_epi32(b0, 0xb1), b1 = _mm_shuffle_epi32(b1, 0xb1);
    b2 = _mm_shuffle_epi32(b2, 0xb1), b3 = _mm_shuffle_epi32(b3, 0xb1);
}

// An even number of rounds, so that the names are the plain ones again.
void Rounds(State& s, int rounds) {
    __m128i a0 = s.a0, a1 = s.a1, a2 = s.a2, a3 = s.a3, b0 = s.b0, b1 = s.b1, b2 = s.b2, b3 = s.b3;
    for (int r = 0; r < rounds; r += 2) {
        Round(a0, a1, a2, a3, b0, b1, b2, b3);
        Round(a3, a2, a1, a0, b0, b1, b2, b3);
    }
    s = State{a0, a1, a2, a3, b0, b1, b2, b3};
}

static_assert(kCubeHashBlockRounds % 2 == 0 && kCubeHashFinalRounds % 2 == 0, "Rounds runs pairs");

inline __m128i Load(const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); }

// Words are little-endian, as this processor's.
inline void Absorb(State& s, const uint8_t* block) {
    s.a0 ^= Load(block);
    s.a1 ^= Load(block + 16);
    Rounds(s, kCubeHashBlockRounds);
}

}  // namespace

void CubeHash512DigestAvx512(const uint8_t* data, size_t size, uint8_t* digest) {
    const uint32_t* x = kCubeHashInitialState;
    State s{Load(x),      Load(x + 4),  Load(x + 8),  Load(x + 12),
            Load(x + 16), Load(x + 20), Load(x + 24), Load(x + 28)};
    for (; size >= kBlockSize; data += kBlockSize, size -= kBlockSize) Absorb(s, data);
    uint8_t last[kBlockSize] = {};
    if (size > 0) std::memcpy(last, data, size);
    last[size] = kCubeHashPadByte;
    Absorb(s, last);
    s.b3 ^= _mm_set_epi32(int(kCubeHashFinalFlag), 0, 0, 0);
    Rounds(s, kCubeHashFinalRounds);
    const __m128i out[4] = {s.a0, s.a1, s.a2, s.a3};
    for (int k = 0; k < 4; ++k)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(digest + kDigestSize / 4 * k), out[k]);
}

}  // namespace tevrin::vexlo

#endif  // defined(__x86_64__)
