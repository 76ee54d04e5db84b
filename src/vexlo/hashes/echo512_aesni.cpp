// ECHO-512 on AES-NI: the two AES rounds of each 128-bit word are two aesenc (the running counter, then
// the zero salt, as their keys), and the big MixColumns runs on whole words.
#if defined(__x86_64__)

#include <immintrin.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "vexlo/hashes/aesni_digests.hpp"

namespace tevrin::vexlo {
namespace {

constexpr size_t kBlockSize = 128;  // bytes
constexpr size_t kSizeAt = 110;     // bytes: digest size (2 bytes), then the bit length (16 bytes)
constexpr size_t kLengthAt = 112;   // bytes
constexpr size_t kChainWords = 8;   // 128-bit words
constexpr size_t kStateWords = 16;  // 128-bit words: chaining value then message block
constexpr size_t kDigestWords = 4;  // 128-bit words of the chaining value that make the digest
constexpr int kRounds = 10;
constexpr uint16_t kDigestBits = 512;

// Word i of the state moves to this place in the big ShiftRows (big-row i % 4 turns left by i % 4).
constexpr size_t ShiftedPlace(size_t i) { return 4 * ((i / 4 + 4 - i % 4) % 4) + i % 4; }

// Doubles each byte in GF(2^8).
[[gnu::always_inline]] inline __m128i Double(__m128i x) {
    const __m128i high = _mm_cmpgt_epi8(_mm_setzero_si128(), x);
    return _mm_xor_si128(_mm_add_epi8(x, x), _mm_and_si128(high, _mm_set1_epi8(0x1b)));
}

// AES MixColumns applied bytewise across the four words of each big-column computed.
template <bool kEvenColumnsOnly>
[[gnu::always_inline]] inline void BigMixColumns(const __m128i* in, __m128i* out) {
#pragma GCC unroll 4
    for (size_t c = 0; c < kStateWords; c += kEvenColumnsOnly ? 8 : 4) {
        const __m128i a = in[c], b = in[c + 1], cc = in[c + 2], d = in[c + 3];
        const __m128i ab = _mm_xor_si128(a, b), bc = _mm_xor_si128(b, cc);
        const __m128i cd = _mm_xor_si128(cc, d), da = _mm_xor_si128(d, a);
        const __m128i all = _mm_xor_si128(ab, cd);
        out[c] = _mm_xor_si128(_mm_xor_si128(Double(ab), all), a);
        out[c + 1] = _mm_xor_si128(_mm_xor_si128(Double(bc), all), b);
        out[c + 2] = _mm_xor_si128(_mm_xor_si128(Double(cd), all), cc);
        out[c + 3] = _mm_xor_si128(_mm_xor_si128(Double(da), all), d);
    }
}

// One round: both AES rounds of every word (keyed with the running counter, which steps once per word,
// then with the zero salt), the big ShiftRows and the big MixColumns. With kEvenColumnsOnly only
// big-columns 0 and 2 are computed: the last round of the last block, of which only they reach the digest.
// The counter stays far below 2^64 - 160 bits for any message in memory, so its low half never carries.
template <bool kEvenColumnsOnly>
[[gnu::always_inline]] inline void BigRound(__m128i* w, __m128i& key) {
    const __m128i one = _mm_set_epi64x(0, 1);
    __m128i shifted[kStateWords];
#pragma GCC unroll 16
    for (size_t i = 0; i < kStateWords; ++i) {
        if (!kEvenColumnsOnly || ShiftedPlace(i) / 4 % 2 == 0)
            shifted[ShiftedPlace(i)] = _mm_aesenc_si128(_mm_aesenc_si128(w[i], key), _mm_setzero_si128());
        key = _mm_add_epi64(key, one);
    }
    BigMixColumns<kEvenColumnsOnly>(shifted, w);
}

// Compresses one block keyed by the bits hashed so far. For the last block only the chaining words that
// make the digest are computed.
template <bool kLastBlock>
void Compress(__m128i* chain, const uint8_t* block, __m128i key) {
    const __m128i* message = reinterpret_cast<const __m128i*>(block);
    __m128i w[kStateWords];
    for (size_t i = 0; i < kChainWords; ++i) {
        w[i] = chain[i];
        w[kChainWords + i] = _mm_loadu_si128(message + i);
    }
    for (int round = 0; round < kRounds - 1; ++round) BigRound<false>(w, key);
    BigRound<kLastBlock>(w, key);
    constexpr size_t kKept = kLastBlock ? kDigestWords : kChainWords;
    for (size_t i = 0; i < kKept; ++i) {
        chain[i] = _mm_xor_si128(_mm_xor_si128(chain[i], _mm_loadu_si128(message + i)),
                                 _mm_xor_si128(w[i], w[i + kChainWords]));
    }
}

// The bit count of `bytes` as a 128-bit little-endian number.
inline __m128i BitsOf(uint64_t bytes) {
    return _mm_set_epi64x(static_cast<long long>(bytes >> 61), static_cast<long long>(bytes << 3));
}

}  // namespace

void Echo512DigestAesni(const uint8_t* data, size_t size, uint8_t* digest) {
    __m128i chain[kChainWords];
    for (auto& word : chain) word = _mm_set_epi32(0, 0, 0, kDigestBits);
    size_t done = 0;
    for (; size - done >= kBlockSize; done += kBlockSize)
        Compress<false>(chain, data + done, BitsOf(done + kBlockSize));

    // The last bytes, the pad byte and zeros, then the digest size and the bit count closing the last
    // block, which is a block of its own when the message reaches into them. A block that carries no
    // message bits is keyed with zero.
    const size_t left = size - done;
    const __m128i bits = BitsOf(size);
    const __m128i last = left > 0 ? bits : _mm_setzero_si128();
    alignas(16) uint8_t block[kBlockSize] = {};
    std::memcpy(block, data + done, left);
    block[left] = 0x80;
    if (left >= kSizeAt) {
        Compress<false>(chain, block, last);
        std::memset(block, 0, kBlockSize);
    }
    block[kSizeAt] = static_cast<uint8_t>(kDigestBits);
    block[kSizeAt + 1] = static_cast<uint8_t>(kDigestBits >> 8);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(block + kLengthAt), bits);
    Compress<true>(chain, block, left >= kSizeAt ? _mm_setzero_si128() : last);
    for (size_t i = 0; i < kDigestWords; ++i)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(digest) + i, chain[i]);
}

}  // namespace tevrin::vexlo

#endif  // defined(__x86_64__)
