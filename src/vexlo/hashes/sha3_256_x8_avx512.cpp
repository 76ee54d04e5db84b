// Keccak-f[1600] on eight states at once: state lane i of all eight messages lives in one 512-bit
// vector, so each step of a round is one instruction for all of them (three-input logic for theta's
// sums and chi, single-instruction rotations).
#if defined(__x86_64__)

// GCC 12 takes the deliberately undefined inputs inside some AVX-512 intrinsics for uninitialised use.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include <immintrin.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

#include "vexlo/hashes/keccak_constants.hpp"
#include "vexlo/hashes/sha3_256_x8.hpp"

namespace tevrin::vexlo {
namespace {

constexpr size_t kLanes = 25;
constexpr size_t kRateLanes = kSha3_256Rate / 8;
constexpr size_t kDigestLanes = 4;

constexpr int kXor3 = 0x96;       // a ^ b ^ c
constexpr int kXorAndNot = 0xd2;  // a ^ (~b & c)

template <size_t L>
inline __attribute__((always_inline)) __m512i RotateLane(__m512i v) {
    constexpr int r = keccak::kRho[L];
    if constexpr (r == 0) {
        return v;
    } else {
        return _mm512_rol_epi64(v, r);
    }
}

template <size_t... L>
inline __attribute__((always_inline)) void ThetaRhoPi(const __m512i* a, __m512i* b, const __m512i* d,
                                                      std::index_sequence<L...>) {
    ((b[keccak::kDestination[L]] = RotateLane<L>(_mm512_xor_si512(a[L], d[L % 5]))), ...);
}

template <size_t... L>
inline __attribute__((always_inline)) void Chi(__m512i* a, const __m512i* b, std::index_sequence<L...>) {
    ((a[L] = _mm512_ternarylogic_epi64(b[L], b[L / 5 * 5 + (L + 1) % 5], b[L / 5 * 5 + (L + 2) % 5],
                                       kXorAndNot)),
     ...);
}

void Permute(__m512i* a) {
    for (const uint64_t constant : keccak::kRoundConstants) {
        __m512i c[5];
        for (size_t x = 0; x < 5; ++x) {
            c[x] = _mm512_ternarylogic_epi64(
                _mm512_ternarylogic_epi64(a[x], a[x + 5], a[x + 10], kXor3), a[x + 15], a[x + 20], kXor3);
        }
        __m512i d[5];
        for (size_t x = 0; x < 5; ++x)
            d[x] = _mm512_xor_si512(c[(x + 4) % 5], _mm512_rol_epi64(c[(x + 1) % 5], 1));
        __m512i b[kLanes];
        ThetaRhoPi(a, b, d, std::make_index_sequence<kLanes>{});
        Chi(a, b, std::make_index_sequence<kLanes>{});
        a[0] = _mm512_xor_si512(a[0], _mm512_set1_epi64(static_cast<int64_t>(constant)));
    }
}

}  // namespace

void Sha3_256X8Avx512(const Sha3_256PaddedBlock* blocks, uint8_t (*digests)[32]) {
    // Lane i of message k is at byte offset k * rate + 8 * i.
    const __m512i offsets = _mm512_set_epi64(7 * kSha3_256Rate, 6 * kSha3_256Rate, 5 * kSha3_256Rate,
                                             4 * kSha3_256Rate, 3 * kSha3_256Rate, 2 * kSha3_256Rate,
                                             kSha3_256Rate, 0);
    const auto* base = reinterpret_cast<const long long*>(blocks[0]);
    __m512i a[kLanes];
    for (size_t i = 0; i < kRateLanes; ++i)
        a[i] = _mm512_i64gather_epi64(offsets, reinterpret_cast<const uint8_t*>(base) + 8 * i, 1);
    for (size_t i = kRateLanes; i < kLanes; ++i) a[i] = _mm512_setzero_si512();
    Permute(a);
    alignas(64) uint64_t out[kDigestLanes][kSha3_256Ways];
    for (size_t i = 0; i < kDigestLanes; ++i) _mm512_store_si512(out[i], a[i]);
    for (size_t k = 0; k < kSha3_256Ways; ++k)
        for (size_t i = 0; i < kDigestLanes; ++i) std::memcpy(digests[k] + 8 * i, &out[i][k], 8);
}

}  // namespace tevrin::vexlo

#endif  // defined(__x86_64__)
