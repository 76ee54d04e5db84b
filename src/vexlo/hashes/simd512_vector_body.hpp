// The body of SIMD-512's vector forms, simd512_avx2.cpp and simd512_avx512.cpp: the steps with each row of
// eight columns in one 256-bit register, and the message expansion of a 32-byte value on 16-bit lanes
// (other blocks are expanded by the portable code). Only those files include it, each inside its own
// unnamed namespace after <immintrin.h>, <cstring> and simd512_shared.hpp, so that all of it is compiled
// for that file's instruction set alone. Before the include the file defines what differs between the
// sets:
//   template <int n> __m256i Rotl(__m256i x)  each 32-bit word rotated left by n
//   __m256i Choose(__m256i a, __m256i b, __m256i c)  bitwise a ? b : c
//   __m256i Majority(__m256i a, __m256i b, __m256i c)  bitwise, at least two of a, b, c
// It gives VectorDigest, the same digest as Simd512Digest for every message; any thread.
#pragma once

constexpr size_t kValueSize = 32;  // bytes: what the vexlo core hashes
constexpr int kSteps = 36;         // 32 message steps and 4 feed-forward steps

inline __m256i Load(const void* p) { return _mm256_loadu_si256(static_cast<const __m256i*>(p)); }

// The operators of the vector type act on 64-bit lanes; they serve only the bitwise operations here.

// The expansion of a 32-byte value (and 96 zero bytes) on 16-bit lanes. Point i = c + 16 d of the transform
// is column c, row d; a register holds one row with column c in lane c / 2 + 8 (c % 2), the order in which
// the step words pair the values. The first pass (over the two non-zero rows of the block) and the twiddles
// run per row b of the 16 x 16 matrix, the second pass across the rows; every value stays within 16 bits.
constexpr int kSide = 16;
constexpr int kPoints = 256;

constexpr int Column(int lane) { return lane < 8 ? 2 * lane : 2 * (lane - 8) + 1; }

struct ExpansionConstants {
    alignas(32) int16_t shift[kSide];           // 2^(c % 8): the second row's weight 2^c, and -2^(c - 8) ...
    alignas(32) int16_t sign[kSide];            // ... from c = 8 on, since 2^8 = -1
    alignas(32) int16_t twiddle[kSide][kSide];  // 41^(b c), row b
    alignas(32) int16_t offset[kSide][kSide];   // the value of the extra X^255 at point c + 16 d, row d
    uint8_t early_step[kSide];                  // the message step that packs row g with itself
    uint8_t even_step[kSide / 2], odd_step[kSide / 2];  // rows g and g + 8
};
constexpr ExpansionConstants kExpansion = [] {
    ExpansionConstants k{};
    int32_t pow[kPoints] = {};
    pow[0] = 1;
    for (int i = 1; i < kPoints; ++i) pow[i] = pow[i - 1] * kSimdRoot % kSimdModulus;
    for (int l = 0; l < kSide; ++l) {
        const int c = Column(l);
        k.shift[l] = static_cast<int16_t>(1 << (c % 8));
        k.sign[l] = c < 8 ? 1 : -1;
        for (int b = 0; b < kSide; ++b) k.twiddle[b][l] = static_cast<int16_t>(pow[b * c % kPoints]);
        for (int d = 0; d < kSide; ++d)
            k.offset[d][l] = static_cast<int16_t>(pow[255 * (c + kSide * d) % kPoints]);
    }
    for (int s = 0; s < kSide; ++s) k.early_step[kSimdGroupsEarly[s]] = static_cast<uint8_t>(s);
    for (int i = 0; i < kSide / 2; ++i) {
        k.even_step[kSimdGroupsEven[i]] = static_cast<uint8_t>(kSide + i);
        k.odd_step[kSimdGroupsOdd[i]] = static_cast<uint8_t>(kSide + kSide / 2 + i);
    }
    return k;
}();

constexpr int kReverse4[kSide] = {0, 8, 4, 12, 2, 10, 6, 14, 1, 9, 5, 13, 3, 11, 7, 15};

// Congruent modulo 257 (256 = -1) and much smaller: from |x| <= M into [-M/256, 256 + M/256].
[[gnu::always_inline]] inline __m256i Fold(__m256i x) {
    return _mm256_sub_epi16(x & _mm256_set1_epi16(0xff), _mm256_srai_epi16(x, 8));
}
// Fold(x << s), without the bits that a 16-bit shift loses.
template <int s>
[[gnu::always_inline]] inline __m256i FoldShifted(__m256i x) {
    return _mm256_sub_epi16(_mm256_slli_epi16(x, s) & _mm256_set1_epi16(0xff), _mm256_srai_epi16(x, 8 - s));
}

// One level of the 16-point transforms with root 2 across the rows: butterflies between rows g + t and
// g + t + Half, the difference times 2^(8 t / Half).
template <int Half, int N = 0>
[[gnu::always_inline]] inline void TransformLevel(__m256i* t) {
    constexpr int k = N % Half;
    constexpr int u = N / Half * 2 * Half + k;
    constexpr int shift = k * 8 / Half;
    const __m256i x = t[u], z = t[u + Half];
    t[u] = _mm256_add_epi16(x, z);
    if constexpr (shift == 0) {
        t[u + Half] = _mm256_sub_epi16(x, z);
    } else {
        t[u + Half] = FoldShifted<shift>(_mm256_sub_epi16(x, z));
    }
    if constexpr (N + 1 < kSide / 2) TransformLevel<Half, N + 1>(t);
}

inline __m256i Load16(const int16_t* p) { return _mm256_load_si256(reinterpret_cast<const __m256i*>(p)); }

inline void Store(uint32_t* p, __m256i x) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), x); }

void ExpandValue(const uint8_t* value, Simd512Words& words) {
    const __m256i shift = Load16(kExpansion.shift), sign = Load16(kExpansion.sign);
    const __m256i low_byte = _mm256_set1_epi16(0xff);
    __m256i t[kSide];
    for (int b = 0; b < kSide; ++b) {
        // First pass: byte b plus byte 16 + b times 2^c, then the twiddle, with the product's high half
        // worth 1 (2^16 = 1 modulo 257).
        const __m256i high = Fold(_mm256_mullo_epi16(_mm256_set1_epi16(value[kSide + b]), shift));
        const __m256i first = _mm256_add_epi16(_mm256_set1_epi16(value[b]), _mm256_sign_epi16(high, sign));
        const __m256i twiddle = Load16(kExpansion.twiddle[b]);
        const __m256i product_low = _mm256_mullo_epi16(first, twiddle);
        const __m256i product_high = _mm256_mulhi_epi16(first, twiddle);
        t[b] = _mm256_add_epi16(_mm256_sub_epi16(product_low & low_byte, _mm256_srli_epi16(product_low, 8)),
                                product_high);
    }
    TransformLevel<8>(t);
    TransformLevel<4>(t);
    TransformLevel<2>(t);
    TransformLevel<1>(t);  // row reverse(d) holds row d
    __m256i y[kSide];
    for (int d = 0; d < kSide; ++d) {
        const __m256i v = Fold(_mm256_add_epi16(t[kReverse4[d]], Load16(kExpansion.offset[d])));
        // Centred: -128 .. 128.
        y[d] = _mm256_sub_epi16(
            v, _mm256_cmpgt_epi16(v, _mm256_set1_epi16(kSimdModulus / 2)) & _mm256_set1_epi16(kSimdModulus));
    }
    // Only the low 16 bits of the lifted values count; each word packs two of them, the first low.
    const __m256i neighbours = _mm256_setr_epi8(0, 1, 8, 9, 2, 3, 10, 11, 4, 5, 12, 13, 6, 7, 14, 15, 0, 1, 8,
                                                9, 2, 3, 10, 11, 4, 5, 12, 13, 6, 7, 14, 15);
    for (int g = 0; g < kSide; ++g) {
        // Lanes k and k + 8 of row g.
        const __m256i early = _mm256_mullo_epi16(y[g], _mm256_set1_epi16(kSimdEarlyFactor));
        Store(words[kExpansion.early_step[g]],
              _mm256_shuffle_epi8(_mm256_permute4x64_epi64(early, 0xd8), neighbours));
    }
    for (int g = 0; g < kSide / 2; ++g) {
        // Lane k of rows g and g + 8, for k < 8 and for k >= 8.
        const __m256i late = _mm256_mullo_epi16(y[g], _mm256_set1_epi16(kSimdLateFactor));
        const __m256i late8 = _mm256_mullo_epi16(y[g + 8], _mm256_set1_epi16(kSimdLateFactor));
        const __m256i low = _mm256_unpacklo_epi16(late, late8), high = _mm256_unpackhi_epi16(late, late8);
        Store(words[kExpansion.even_step[g]], _mm256_permute2x128_si256(low, high, 0x20));
        Store(words[kExpansion.odd_step[g]], _mm256_permute2x128_si256(low, high, 0x31));
    }
}

// Column j takes column j ^ e.
template <int e>
[[gnu::always_inline]] inline __m256i Partner(__m256i x) {
    if constexpr (e == 1) return _mm256_shuffle_epi32(x, 0xb1);
    if constexpr (e == 2) return _mm256_shuffle_epi32(x, 0x4e);
    if constexpr (e == 3) return _mm256_shuffle_epi32(x, 0x1b);
    if constexpr (e >= 4) {
        return _mm256_permutevar8x32_epi32(
            x, _mm256_setr_epi32(0 ^ e, 1 ^ e, 2 ^ e, 3 ^ e, 4 ^ e, 5 ^ e, 6 ^ e, 7 ^ e));
    }
}

// Step S on the rows a, b, c, d; afterwards they hold the rows in their new roles.
template <int S>
[[gnu::always_inline]] inline void Step(__m256i& a, __m256i& b, __m256i& c, __m256i& d, __m256i w) {
    constexpr int q = S / 8 < 3 ? S / 8 : 3;
    constexpr int t = S % 8;
    constexpr int r = kSimdRotations[q][t % 4];
    constexpr int u = kSimdRotations[q][(t + 1) % 4];
    constexpr int e = static_cast<int>(kSimdPartners[S % 7]);
    const __m256i rotated = Rotl<r>(a);
    // The first four steps of each round of eight choose, the last four take the majority.
    const __m256i f = t < 4 ? Choose(a, b, c) : Majority(a, b, c);
    const __m256i new_a =
        _mm256_add_epi32(Rotl<u>(_mm256_add_epi32(_mm256_add_epi32(d, w), f)), Partner<e>(rotated));
    d = c, c = b, b = rotated, a = new_a;
}

template <int S>
[[gnu::always_inline]] inline void MessageSteps(__m256i& a, __m256i& b, __m256i& c, __m256i& d,
                                                const Simd512Words& w) {
    Step<S>(a, b, c, d, Load(w[S]));
    if constexpr (S + 1 < static_cast<int>(kSimdMessageSteps)) MessageSteps<S + 1>(a, b, c, d, w);
}

// One compression; `words` is the block's expanded message. The feed-forward is four more steps that
// take the old chaining value, one row each.
void Compress(__m256i* h, const uint8_t* block, const Simd512Words& words) {
    __m256i a = h[0] ^ Load(block), b = h[1] ^ Load(block + 32);
    __m256i c = h[2] ^ Load(block + 64), d = h[3] ^ Load(block + 96);
    MessageSteps<0>(a, b, c, d, words);
    Step<32>(a, b, c, d, h[0]);
    Step<33>(a, b, c, d, h[1]);
    Step<34>(a, b, c, d, h[2]);
    Step<35>(a, b, c, d, h[3]);
    static_assert(kSteps % 4 == 0, "after the last step the rows are back in their places");
    h[0] = a, h[1] = b, h[2] = c, h[3] = d;
}

// The one-shot digest of any message, for the file's entry point.
void VectorDigest(const uint8_t* data, size_t size, uint8_t* digest) {
    __m256i h[4];
    for (int i = 0; i < 4; ++i) h[i] = Load(kSimdIv + 8 * i);
    alignas(32) Simd512Words words;
    uint8_t block[kSimdBlockSize] = {};
    if (size == kValueSize) {
        std::memcpy(block, data, kValueSize);
        ExpandValue(block, words);
        Compress(h, block, words);
        const Simd512ValueLength& length = Simd512ValueLengthBlock();
        Compress(h, length.block, length.words);
    } else {
        uint64_t blocks = 0;
        for (; size >= kSimdBlockSize; data += kSimdBlockSize, size -= kSimdBlockSize, ++blocks) {
            Simd512ExpandBlock(data, false, words);
            Compress(h, data, words);
        }
        // A partial block is zero-filled; the length always gets a block of its own.
        if (size > 0) {
            std::memcpy(block, data, size);
            Simd512ExpandBlock(block, false, words);
            Compress(h, block, words);
        }
        Simd512LengthBlock(blocks, size, block);
        Simd512ExpandBlock(block, true, words);
        Compress(h, block, words);
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(digest), h[0]);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(digest + 32), h[1]);
}
