// The body of JH-512's vector forms, jh512_sse41.cpp and jh512_avx512.cpp: each 128-bit word of the
// bit-sliced state in one register. Only those files include it, each inside its own unnamed namespace
// after <immintrin.h>, <cstring> and jh512_shared.hpp, so that all of it is compiled for that file's
// instruction set alone. Before the include the file defines what differs between the sets:
//   void SBox(__m128i& x0, __m128i& x1, __m128i& x2, __m128i& x3, __m128i k)  both S-boxes at once: every
//       bit position of k picks S1 where it is set and S0 elsewhere; x0 holds the most significant bit of
//       each nibble
//   __m128i Xor3(__m128i a, __m128i b, __m128i c)  a ^ b ^ c
//   template <int s> __m128i SwapGroups(__m128i x, __m128i m)  every two neighbouring groups of s bits
//       within the 64-bit halves exchanged, where m marks the lower group of each pair
// It gives VectorDigest, the same digest as Jh512Digest for every message; any thread.
#pragma once

constexpr size_t kBlockSize = 64;   // bytes
constexpr size_t kLengthSize = 16;  // bytes: the bit count at the end of the padding
constexpr int kWords = 8;           // 128-bit words of the state

// Word w of the state is bytes 16 w .. 16 w + 15, loaded as they are. Every operation of a round is
// bitwise, a swap of bits inside a byte, or a move of whole bytes, so the byte order inside a register
// needs no care; the constants are stored the same way.
struct Bytes16 {
    alignas(16) uint8_t b[16];
};
constexpr Bytes16 BigEndianWords(const uint32_t* w) {
    Bytes16 x{};
    for (int i = 0; i < 16; ++i) x.b[i] = static_cast<uint8_t>(w[i / 4] >> (24 - 8 * (i % 4)));
    return x;
}
struct RoundConstants {
    Bytes16 even[kJhRounds], odd[kJhRounds];
};
constexpr RoundConstants kRoundConstants = [] {
    RoundConstants t{};
    for (int r = 0; r < kJhRounds; ++r) {
        t.even[r] = BigEndianWords(kJhRoundConstants[r][0]);
        t.odd[r] = BigEndianWords(kJhRoundConstants[r][1]);
    }
    return t;
}();
struct InitialState {
    Bytes16 words[kWords];
};
constexpr InitialState kInitial = [] {
    InitialState s{};
    for (int w = 0; w < kWords; ++w) s.words[w] = BigEndianWords(kJhInitialState + 4 * w);
    return s;
}();

inline __m128i Load(const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); }

// Exchanges every two neighbouring groups of 1 << t bits: inside the bytes, then whole bytes, pairs,
// quadruples and halves.
template <int t>
[[gnu::always_inline]] inline __m128i Swap(__m128i x) {
    if constexpr (t < 3) {
        constexpr long long kMasks[3] = {0x5555555555555555, 0x3333333333333333, 0x0f0f0f0f0f0f0f0f};
        const __m128i m = _mm_set1_epi64x(kMasks[t]);
        return SwapGroups<1 << t>(x, m);
    } else if constexpr (t < 5) {
        constexpr int g = 1 << (t - 3);
        const __m128i order = _mm_setr_epi8(0 ^ g, 1 ^ g, 2 ^ g, 3 ^ g, 4 ^ g, 5 ^ g, 6 ^ g, 7 ^ g, 8 ^ g,
                                            9 ^ g, 10 ^ g, 11 ^ g, 12 ^ g, 13 ^ g, 14 ^ g, 15 ^ g);
        return _mm_shuffle_epi8(x, order);
    } else if constexpr (t == 5) {
        return _mm_shuffle_epi32(x, 0xb1);
    } else {
        return _mm_shuffle_epi32(x, 0x4e);
    }
}

// One round on the eight words: S-boxes, linear layer, then the swap of the odd words.
template <int t>
[[gnu::always_inline]] inline void Round(__m128i* y, int round) {
    SBox(y[0], y[2], y[4], y[6], Load(kRoundConstants.even[round].b));
    SBox(y[1], y[3], y[5], y[7], Load(kRoundConstants.odd[round].b));
    y[1] ^= y[2];
    y[3] ^= y[4];
    y[5] = Xor3(y[5], y[6], y[0]);
    y[7] ^= y[0];
    y[0] ^= y[3];
    y[2] ^= y[5];
    y[4] = Xor3(y[4], y[7], y[1]);
    y[6] ^= y[1];
    y[1] = Swap<t>(y[1]), y[3] = Swap<t>(y[3]), y[5] = Swap<t>(y[5]), y[7] = Swap<t>(y[7]);
}

static_assert(kJhRounds % kJhSwapCycle == 0, "the rounds run whole swap cycles");

// The block goes into the first half of the state before the permutation and into the second after it.
[[gnu::always_inline]] inline void Compress(__m128i* h, const uint8_t* block) {
    const __m128i m[4] = {Load(block), Load(block + 16), Load(block + 32), Load(block + 48)};
    __m128i y[kWords];
    for (int w = 0; w < kWords; ++w) y[w] = w < 4 ? h[w] ^ m[w] : h[w];
    for (int r = 0; r < kJhRounds; r += kJhSwapCycle) {
        Round<0>(y, r);
        Round<1>(y, r + 1);
        Round<2>(y, r + 2);
        Round<3>(y, r + 3);
        Round<4>(y, r + 4);
        Round<5>(y, r + 5);
        Round<6>(y, r + 6);
    }
    for (int w = 0; w < kWords; ++w) h[w] = w < 4 ? y[w] : y[w] ^ m[w - 4];
}

[[gnu::noinline]] void CompressBlocks(__m128i* h, const uint8_t* blocks, size_t count) {
    for (size_t i = 0; i < count; ++i) Compress(h, blocks + i * kBlockSize);
}

// The one-shot digest of any message, for the file's entry point.
void VectorDigest(const uint8_t* data, size_t size, uint8_t* digest) {
    __m128i h[kWords];
    for (int w = 0; w < kWords; ++w) h[w] = Load(kInitial.words[w].b);
    const size_t whole = size / kBlockSize;
    CompressBlocks(h, data, whole);
    // The pad byte, zeros and the bit length as a 128-bit big-endian number: one block when no message
    // bytes are left, else two.
    const size_t tail = size - whole * kBlockSize;
    uint8_t blocks[2 * kBlockSize] = {};
    if (tail > 0) std::memcpy(blocks, data + whole * kBlockSize, tail);
    blocks[tail] = kJhPadByte;
    const size_t padded = tail == 0 ? 1 : 2;
    const uint64_t bits_high = uint64_t{size} >> 61, bits_low = uint64_t{size} << 3;
    uint8_t* length = blocks + padded * kBlockSize - kLengthSize;
    for (size_t i = 0; i < 8; ++i) {
        length[i] = static_cast<uint8_t>(bits_high >> (56 - 8 * i));
        length[8 + i] = static_cast<uint8_t>(bits_low >> (56 - 8 * i));
    }
    CompressBlocks(h, blocks, padded);
    for (int w = 0; w < 4; ++w) _mm_storeu_si128(reinterpret_cast<__m128i*>(digest + 16 * w), h[4 + w]);
}
