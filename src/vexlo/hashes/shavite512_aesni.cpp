// SHAvite-3-512 on AES-NI: every AES round of the message expansion and of the Feistel rounds is one
// aesenc, the key added after the round by the instruction itself.
#if defined(__x86_64__)

#include <immintrin.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "vexlo/hashes/aesni_digests.hpp"
#include "vexlo/hashes/shavite512_shared.hpp"

namespace tevrin::vexlo {
namespace {

constexpr size_t kBlockSize = 128;  // bytes
constexpr size_t kTrailerAt = kShaviteTrailerAt;
constexpr size_t kDigestSize = 64;  // bytes
constexpr uint16_t kDigestBits = 512;
constexpr int kRounds = kShaviteRounds;
constexpr int kGroupsPerRound = 8;  // 128-bit groups of expanded key per round
constexpr int kKeyGroups = kRounds * kGroupsPerRound;

// The chaining value as four 128-bit parts, words little-endian.
struct Chain {
    __m128i part[4];
};

constexpr const uint32_t (&kIv)[kShaviteChainWords] = kShaviteIv;

// The groups that take the counter, and the word order of the counter in each (the fourth word of each
// group is complemented as well).
constexpr int kCounterGroups[4] = {8, 41, 79, 110};
constexpr int kCounterOrder[4] = {_MM_SHUFFLE(3, 2, 1, 0), _MM_SHUFFLE(0, 1, 2, 3), _MM_SHUFFLE(1, 0, 3, 2),
                                  _MM_SHUFFLE(2, 3, 0, 1)};
static_assert(kCounterGroups[0] == 32 / 4 && kCounterGroups[1] == 164 / 4 && kCounterGroups[2] == 316 / 4 &&
              kCounterGroups[3] == 440 / 4);

// AESR of the group turned by one word: (w1, w2, w3, w0).
inline __m128i TurnedRound(__m128i group) {
    return _mm_aesenc_si128(_mm_shuffle_epi32(group, _MM_SHUFFLE(0, 3, 2, 1)), _mm_setzero_si128());
}

// Words q..q+3 of the round before, q taken modulo 32, as one group.
template <int kQ>
[[gnu::always_inline]] inline __m128i Window(const __m128i* z) {
    constexpr int q = (kQ % 32 + 32) % 32;
    constexpr int g = q / 4;
    constexpr int offset = q % 4;  // words
    if constexpr (offset == 0) {
        return z[g];
    } else {
        return _mm_alignr_epi8(z[(g + 1) % kGroupsPerRound], z[g], 4 * offset);
    }
}

// A linear round: word p of the round (0..31) is z[p] ^ w[p - 7], which unfolds into
// z[p] ^ z[p - 7] ^ ... ^ z[p - 7k] while p - 7k >= 0, closed by the word 7 back that lies in the round
// before: z[p - 7m + 32] for the first m with p - 7m < 0. Term k of the sum is thus the window of z at
// p - 7k (modulo 32), in the lanes whose p is at least 7(k - 1).
template <int kGroup, int kTerm>
[[gnu::always_inline]] inline __m128i LinearTerm(const __m128i* z) {
    const __m128i window = Window<4 * kGroup - 7 * kTerm>(z);
    constexpr int first_lane = 7 * (kTerm - 1) - 4 * kGroup;
    if constexpr (first_lane <= 0) {
        return window;
    } else {
        // Keep lanes first_lane..3: 16-bit lanes 2 * first_lane..7.
        constexpr int keep = (0xff << (2 * first_lane)) & 0xff;
        return _mm_blend_epi16(_mm_setzero_si128(), window, keep);
    }
}

template <int kGroup, int kTerm>
[[gnu::always_inline]] inline __m128i LinearSum(const __m128i* z) {
    constexpr int last_term = (4 * kGroup + 3) / 7 + 1;
    if constexpr (kTerm == last_term) {
        return LinearTerm<kGroup, kTerm>(z);
    } else if constexpr (kTerm + 1 == last_term) {
        return _mm_xor_si128(LinearTerm<kGroup, kTerm>(z), LinearTerm<kGroup, kTerm + 1>(z));
    } else {
        // Pairs first, so that the sum is a shallow tree.
        return _mm_xor_si128(_mm_xor_si128(LinearTerm<kGroup, kTerm>(z), LinearTerm<kGroup, kTerm + 1>(z)),
                             LinearSum<kGroup, kTerm + 2>(z));
    }
}

template <int kGroup>
[[gnu::always_inline]] inline void LinearGroups(const __m128i* z, __m128i* out) {
    if constexpr (kGroup < kGroupsPerRound) {
        out[kGroup] = LinearSum<kGroup, 0>(z);
        LinearGroups<kGroup + 1>(z, out);
    }
}

// The eight groups of round kRound of the expanded key. A nonlinear round is AESR of the turned group 32
// words back plus the group just before; a linear round the group 32 words back plus words 7 back. Both
// chains from group to group are written as sums of groups of the rounds before, so that the eight groups
// of a round do not wait on one another.
template <int kRound>
[[gnu::always_inline]] inline void ExpandRound(__m128i* rk, const __m128i* injected) {
    constexpr int g0 = kRound * kGroupsPerRound;
    if constexpr (kRound % 2 == 1) {
        __m128i a[kGroupsPerRound];
#pragma GCC unroll 8
        for (int i = 0; i < kGroupsPerRound; ++i) {
            a[i] = TurnedRound(rk[g0 + i - kGroupsPerRound]);
#pragma GCC unroll 4
            for (int c = 0; c < 4; ++c) {
                if (g0 + i == kCounterGroups[c]) a[i] = _mm_xor_si128(a[i], injected[c]);
            }
        }
        // rk[g0 + i] = rk[g0 - 1] ^ a[0] ^ ... ^ a[i]: prefix sums in three steps.
        __m128i s1[kGroupsPerRound], s2[kGroupsPerRound];
        s1[0] = a[0];
#pragma GCC unroll 8
        for (int i = 1; i < kGroupsPerRound; ++i) s1[i] = _mm_xor_si128(a[i], a[i - 1]);
#pragma GCC unroll 8
        for (int i = 0; i < kGroupsPerRound; ++i) s2[i] = i >= 2 ? _mm_xor_si128(s1[i], s1[i - 2]) : s1[i];
        const __m128i base = rk[g0 - 1];
#pragma GCC unroll 8
        for (int i = 0; i < kGroupsPerRound; ++i) {
            const __m128i s3 = i >= 4 ? _mm_xor_si128(s2[i], s2[i - 4]) : s2[i];
            rk[g0 + i] = _mm_xor_si128(s3, base);
        }
    } else {
        const __m128i* z = rk + g0 - kGroupsPerRound;
        LinearGroups<0>(z, rk + g0);
    }
}

template <int kRound>
[[gnu::always_inline]] inline void ExpandFrom(__m128i* rk, const __m128i* injected) {
    if constexpr (kRound < kRounds) {
        ExpandRound<kRound>(rk, injected);
        ExpandFrom<kRound + 1>(rk, injected);
    }
}

// counter: the 128-bit bit count of this block (zero for a block without message bits).
void Compress(Chain& chain, const uint8_t* block, __m128i counter) {
    alignas(16) __m128i rk[kKeyGroups];
    for (int i = 0; i < kGroupsPerRound; ++i)
        rk[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block) + i);
    const __m128i complement = _mm_set_epi32(-1, 0, 0, 0);
    const __m128i injected[4] = {
        _mm_xor_si128(_mm_shuffle_epi32(counter, kCounterOrder[0]), complement),
        _mm_xor_si128(_mm_shuffle_epi32(counter, kCounterOrder[1]), complement),
        _mm_xor_si128(_mm_shuffle_epi32(counter, kCounterOrder[2]), complement),
        _mm_xor_si128(_mm_shuffle_epi32(counter, kCounterOrder[3]), complement),
    };
    ExpandFrom<1>(rk, injected);

    // Round r: A ^= F(B), C ^= F(D), then (A, B, C, D) = (D, A, B, C). F is four AES rounds, each after
    // adding a key group; the last round's aesenc adds the part F goes into instead of a key. The parts
    // just made are the next round's F inputs: a second aesenc with the next round's first key group
    // added to its key gives each input ready keyed, one step earlier on the chain from round to round.
    __m128i a = chain.part[0], b = chain.part[1], c = chain.part[2], d = chain.part[3];
    __m128i x = _mm_xor_si128(b, rk[0]);  // B and D with the key group F adds first
    __m128i y = _mm_xor_si128(d, rk[4]);
#pragma GCC unroll 14
    for (int r = 0; r < kRounds; ++r) {
        const __m128i* k = rk + r * kGroupsPerRound;
        x = _mm_aesenc_si128(x, k[1]);
        y = _mm_aesenc_si128(y, k[5]);
        x = _mm_aesenc_si128(x, k[2]);
        y = _mm_aesenc_si128(y, k[6]);
        x = _mm_aesenc_si128(x, k[3]);
        y = _mm_aesenc_si128(y, k[7]);
        const __m128i new_a = _mm_aesenc_si128(x, a);
        const __m128i new_c = _mm_aesenc_si128(y, c);
        if (r + 1 < kRounds) {
            const __m128i* next = k + kGroupsPerRound;
            // Next round: F(new A) and F(new C).
            const __m128i next_x = _mm_aesenc_si128(x, _mm_xor_si128(a, next[0]));
            const __m128i next_y = _mm_aesenc_si128(y, _mm_xor_si128(c, next[4]));
            x = next_x, y = next_y;
        }
        a = d, d = new_c, c = b, b = new_a;
    }
    chain.part[0] = _mm_xor_si128(chain.part[0], a);
    chain.part[1] = _mm_xor_si128(chain.part[1], b);
    chain.part[2] = _mm_xor_si128(chain.part[2], c);
    chain.part[3] = _mm_xor_si128(chain.part[3], d);
}

// The bit count of `bytes` as a 128-bit little-endian number.
inline __m128i BitsOf(uint64_t bytes) {
    return _mm_set_epi64x(static_cast<long long>(bytes >> 61), static_cast<long long>(bytes << 3));
}

}  // namespace

void Shavite512DigestAesni(const uint8_t* data, size_t size, uint8_t* digest) {
    Chain chain;
    for (int i = 0; i < 4; ++i) chain.part[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(kIv) + i);
    size_t done = 0;
    for (; size - done >= kBlockSize; done += kBlockSize)
        Compress(chain, data + done, BitsOf(done + kBlockSize));

    // The last bytes, the pad byte and zeros; the trailer of the bit count and the digest size closes the
    // last block, which is a block of its own when the message reaches into the trailer. A block that
    // carries no message bits is compressed with a zero counter.
    const size_t left = size - done;
    const __m128i bits = BitsOf(size);
    const __m128i last = left > 0 ? bits : _mm_setzero_si128();
    alignas(16) uint8_t block[kBlockSize] = {};
    std::memcpy(block, data + done, left);
    block[left] = 0x80;
    if (left >= kTrailerAt) {
        Compress(chain, block, last);
        std::memset(block, 0, kBlockSize);
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(block + kTrailerAt), bits);
    block[kBlockSize - 2] = static_cast<uint8_t>(kDigestBits);
    block[kBlockSize - 1] = static_cast<uint8_t>(kDigestBits >> 8);
    Compress(chain, block, left >= kTrailerAt ? _mm_setzero_si128() : last);
    static_assert(sizeof(chain.part) == kDigestSize);
    for (int i = 0; i < 4; ++i) _mm_storeu_si128(reinterpret_cast<__m128i*>(digest) + i, chain.part[i]);
}

}  // namespace tevrin::vexlo

#endif  // defined(__x86_64__)
