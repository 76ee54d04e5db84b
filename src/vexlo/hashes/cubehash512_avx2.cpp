// CubeHash-512 on AVX2 registers: the 1024-bit state in four, for processors that have AVX2 (the caller
// checks). Same digest as CubeHash512Digest for every message; any thread.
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

#include "vexlo/hashes/vector_ops_avx2.hpp"

// The state: the lower half in l0 (words 0..7) and l1 (8..15), the upper half in u0 (16..23) and u1
// (24..31).
struct State {
    __m256i l0, l1, u0, u1;
};

// One round. The exchange of words i and i + 8 renames l0 and l1. The exchange of i and i + 4 would cross
// the 128-bit halves of both lower registers; the upper registers swap their halves instead, which keeps
// each lower word beside its upper partner. A second round swaps them back, so pairs of rounds leave the
// layout as it was.
[[gnu::always_inline]] inline void Round(__m256i& l0, __m256i& l1, __m256i& u0, __m256i& u1) {
    u0 = _mm256_add_epi32(u0, l0);
    u1 = _mm256_add_epi32(u1, l1);
    const __m256i a0 = Rotl<7>(l1);  // the lower groups change places here
    const __m256i a1 = Rotl<7>(l0);
    l0 = _mm256_xor_si256(a0, u0);
    l1 = _mm256_xor_si256(a1, u1);
    u0 = _mm256_shuffle_epi32(u0, 0x4e);
    u1 = _mm256_shuffle_epi32(u1, 0x4e);
    u0 = _mm256_add_epi32(u0, l0);
    u1 = _mm256_add_epi32(u1, l1);
    l0 = Rotl<11>(l0);
    l1 = Rotl<11>(l1);
    // The swapped upper registers for the xor, and, in parallel, swapped with their neighbour exchange.
    const __m256i swapped = _mm256_setr_epi32(5, 4, 7, 6, 1, 0, 3, 2);
    const __m256i p0 = _mm256_permute2x128_si256(u0, u0, 1), p1 = _mm256_permute2x128_si256(u1, u1, 1);
    u0 = _mm256_permutevar8x32_epi32(u0, swapped);
    u1 = _mm256_permutevar8x32_epi32(u1, swapped);
    l0 = _mm256_xor_si256(l0, p0);
    l1 = _mm256_xor_si256(l1, p1);
}

// An even number of rounds, so that the layout is the plain one again.
void Rounds(State& s, int rounds) {
    __m256i l0 = s.l0, l1 = s.l1, u0 = s.u0, u1 = s.u1;
    for (int r = 0; r < rounds; r += 2) {
        Round(l0, l1, u0, u1);
        Round(l0, l1, u0, u1);
    }
    s = State{l0, l1, u0, u1};
}

static_assert(kCubeHashBlockRounds % 2 == 0 && kCubeHashFinalRounds % 2 == 0, "Rounds runs pairs");

inline __m256i Load(const void* p) { return _mm256_loadu_si256(static_cast<const __m256i*>(p)); }

// Words are little-endian, as this processor's.
inline void Absorb(State& s, const uint8_t* block) {
    s.l0 = _mm256_xor_si256(s.l0, Load(block));
    Rounds(s, kCubeHashBlockRounds);
}

}  // namespace

void CubeHash512DigestAvx2(const uint8_t* data, size_t size, uint8_t* digest) {
    State s{Load(kCubeHashInitialState), Load(kCubeHashInitialState + 8), Load(kCubeHashInitialState + 16),
            Load(kCubeHashInitialState + 24)};
    for (; size >= kBlockSize; data += kBlockSize, size -= kBlockSize) Absorb(s, data);
    uint8_t last[kBlockSize] = {};
    if (size > 0) std::memcpy(last, data, size);
    last[size] = kCubeHashPadByte;
    Absorb(s, last);
    s.u1 = _mm256_xor_si256(s.u1, _mm256_set_epi32(int(kCubeHashFinalFlag), 0, 0, 0, 0, 0, 0, 0));
    Rounds(s, kCubeHashFinalRounds);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(digest), s.l0);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(digest + kDigestSize / 2), s.l1);
}

}  // namespace tevrin::vexlo

#endif  // defined(__x86_64__)
