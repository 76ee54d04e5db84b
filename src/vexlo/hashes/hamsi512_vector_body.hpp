// The body of Hamsi-512's vector forms, hamsi512_avx2.cpp and hamsi512_avx512.cpp: each row of the state in
// one 256-bit register, its even columns in the lower half and its odd columns in the upper half. Only
// those files include it, each inside its own unnamed namespace after <immintrin.h>, <cstring> and
// hamsi512_shared.hpp, so that all of it is compiled for that file's instruction set alone. Before the
// include the file defines what differs between the sets, each for V = __m128i and V = __m256i (Rotl and
// Xor3 come with its set's vector_ops header):
//   template <int n> V Rotl(V x)  each 32-bit word rotated left by n
//   V Xor3(V a, V b, V c)  a ^ b ^ c
//   void SBox(V& a, V& b, V& c, V& d)  the S-box on the words of one column, a from row 0 giving the
//                                       lowest bit (a template over V)
// It gives VectorDigest, the same digest as Hamsi512Digest for every message; any thread.
#pragma once

constexpr size_t kBlockSize = 8;  // bytes
constexpr int kRows = 4;

// Round constants with the round number already in word 1, in the layout of the state: row q's even columns,
// then its odd ones.
struct Words8 {
    alignas(32) uint32_t w[8];
};
struct RoundKeys {
    Words8 rows[kRows];
};
struct RoundTable {
    RoundKeys rounds[kHamsiFinalRounds];
};
constexpr RoundTable MakeRoundTable(const uint32_t* alpha) {
    RoundTable t{};
    for (int r = 0; r < kHamsiFinalRounds; ++r) {
        for (int i = 0; i < kHamsiStateWords; ++i) {
            const int column = i % 8;
            t.rounds[r].rows[i / 8].w[column / 2 + 4 * (column % 2)] = alpha[i] ^ (i == 1 ? uint32_t(r) : 0);
        }
    }
    return t;
}
constexpr RoundTable kRoundTable = MakeRoundTable(kHamsiAlpha);
constexpr RoundTable kFinalRoundTable = MakeRoundTable(kHamsiAlphaFinal);

inline __m128i Load(const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); }

inline __m256i Load256(const void* p) { return _mm256_load_si256(static_cast<const __m256i*>(p)); }

template <int n>
[[gnu::always_inline]] inline __m128i Shl(__m128i x) {
    return _mm_slli_epi32(x, n);
}
template <int n>
[[gnu::always_inline]] inline __m256i Shl(__m256i x) {
    return _mm256_slli_epi32(x, n);
}

// Lanes idx[0..7] of x.
[[gnu::always_inline]] inline __m256i Pick(__m256i x, int i0, int i1, int i2, int i3, int i4, int i5, int i6,
                                           int i7) {
    return _mm256_permutevar8x32_epi32(x, _mm256_setr_epi32(i0, i1, i2, i3, i4, i5, i6, i7));
}

template <typename V>
[[gnu::always_inline]] inline void Mix(V& a, V& b, V& c, V& d) {
    a = Rotl<13>(a);
    c = Rotl<3>(c);
    b = Xor3(b, a, c);
    d = Xor3(d, c, Shl<3>(a));
    b = Rotl<1>(b);
    d = Rotl<7>(d);
    a = Xor3(a, b, d);
    c = Xor3(c, d, Shl<7>(b));
    a = Rotl<5>(a);
    c = Rotl<22>(c);
}

// Rows as four registers each to four columns as registers, and back.
[[gnu::always_inline]] inline void Transpose(__m128i& x0, __m128i& x1, __m128i& x2, __m128i& x3) {
    const __m128i t0 = _mm_unpacklo_epi32(x0, x1), t1 = _mm_unpacklo_epi32(x2, x3);
    const __m128i t2 = _mm_unpackhi_epi32(x0, x1), t3 = _mm_unpackhi_epi32(x2, x3);
    x0 = _mm_unpacklo_epi64(t0, t1), x1 = _mm_unpackhi_epi64(t0, t1);
    x2 = _mm_unpacklo_epi64(t2, t3), x3 = _mm_unpackhi_epi64(t2, t3);
}

// The state: row q in p[q], columns 0, 2, 4, 6 in lanes 0..3 and columns 1, 3, 5, 7 in lanes 4..7.
struct State {
    __m256i p[kRows];
};

inline __m128i Low(__m256i x) { return _mm256_castsi256_si128(x); }
inline __m128i High(__m256i x) { return _mm256_extracti128_si256(x, 1); }

void Rounds(State& s, int rounds, const RoundTable& table) {
    __m256i p0 = s.p[0], p1 = s.p[1], p2 = s.p[2], p3 = s.p[3];
    for (int r = 0; r < rounds; ++r) {
        const RoundKeys& k = table.rounds[r];
        p0 ^= Load256(k.rows[0].w), p1 ^= Load256(k.rows[1].w);
        p2 ^= Load256(k.rows[2].w), p3 ^= Load256(k.rows[3].w);
        SBox(p0, p1, p2, p3);
        // The eight diagonals: column i of row 0 with column i + q of row q. An even column takes the even
        // columns of rows 0 and 2 and the odd ones of rows 1 and 3, an odd column the others: the lower
        // halves mix the diagonals from even columns, the upper halves those from odd ones.
        __m256i b = Pick(p1, 4, 5, 6, 7, 1, 2, 3, 0);
        __m256i c = _mm256_shuffle_epi32(p2, 0x39);  // lanes 1, 2, 3, 0 of each half
        __m256i d = Pick(p3, 5, 6, 7, 4, 2, 3, 0, 1);
        Mix(p0, b, c, d);
        // One mix inside each row: row 0 on columns 0, 2, 5, 7, row 1 on 1, 3, 4, 6, row 2 on 0, 3, 5, 6
        // and row 3 on 1, 2, 4, 7 (a, b, c, d in that order); each row's four gathered into one register
        // straight from the diagonals' registers, then turned into columns. The rows themselves come back
        // beside that, for the words that this mix leaves alone.
        __m128i x0 = Low(Pick(p0, 0, 1, 6, 7, 0, 0, 0, 0)), x1 = Low(Pick(b, 0, 1, 5, 6, 0, 0, 0, 0));
        __m128i x2 = Low(Pick(c, 3, 4, 5, 2, 0, 0, 0, 0)), x3 = Low(Pick(d, 3, 7, 4, 2, 0, 0, 0, 0));
        p1 = Pick(b, 7, 4, 5, 6, 0, 1, 2, 3);
        p2 = _mm256_shuffle_epi32(c, 0x93);  // lanes 3, 0, 1, 2 of each half
        p3 = Pick(d, 6, 7, 4, 5, 3, 0, 1, 2);
        Transpose(x0, x1, x2, x3);
        Mix(x0, x1, x2, x3);
        Transpose(x0, x1, x2, x3);
        p0 = _mm256_blend_epi32(p0, Pick(_mm256_castsi128_si256(x0), 0, 1, 0, 0, 0, 0, 2, 3), 0xc3);
        p1 = _mm256_blend_epi32(p1, Pick(_mm256_castsi128_si256(x1), 0, 0, 2, 3, 0, 1, 0, 0), 0x3c);
        p2 = _mm256_blend_epi32(p2, Pick(_mm256_castsi128_si256(x2), 0, 0, 0, 3, 0, 1, 2, 0), 0x69);
        p3 = _mm256_blend_epi32(p3, Pick(_mm256_castsi128_si256(x3), 0, 1, 2, 0, 0, 0, 0, 3), 0x96);
    }
    s = State{{p0, p1, p2, p3}};
}

// One block already expanded into m (four registers of four words). Row q takes words 4q .. 4q + 3 of m
// and of the chaining value h, two at a time, m first in rows 0 and 2 and h first in rows 1 and 3; rows
// 0 and 2 feed back into h.
void Compress(__m128i* h, const __m128i* m, int rounds, const RoundTable& table) {
    State s;
    for (int q = 0; q < kRows; ++q) {
        const __m128i first = q % 2 == 0 ? m[q] : h[q];
        const __m128i second = q % 2 == 0 ? h[q] : m[q];
        const __m128i low = _mm_unpacklo_epi32(first, second), high = _mm_unpackhi_epi32(first, second);
        s.p[q] = _mm256_set_m128i(_mm_unpackhi_epi64(low, high), _mm_unpacklo_epi64(low, high));
    }
    Rounds(s, rounds, table);
    for (int q = 0; q < kRows; q += 2) {
        const __m128i even = Low(s.p[q]), odd = High(s.p[q]);
        h[q] ^= _mm_unpacklo_epi32(even, odd);
        h[q + 1] ^= _mm_unpackhi_epi32(even, odd);
    }
}

// The sum of the expansion rows of the bits set in the block, by nibbles.
void Expand(const uint8_t* block, __m128i* m) {
    const HamsiNibbleRows& t = HamsiNibbleRowsTable();
    for (int w = 0; w < 4; ++w) m[w] = _mm_setzero_si128();
    for (size_t i = 0; i < kBlockSize; ++i) {
        const uint32_t* low = t.rows[2 * i][block[i] & 15];
        const uint32_t* high = t.rows[2 * i + 1][block[i] >> 4];
        for (int w = 0; w < 4; ++w) m[w] ^= Load(low + 4 * w) ^ Load(high + 4 * w);
    }
}

void CompressBlock(__m128i* h, const uint8_t* block, int rounds, const RoundTable& table) {
    __m128i m[4];
    Expand(block, m);
    Compress(h, m, rounds, table);
}

// The one-shot digest of any message, for the file's entry point.
void VectorDigest(const uint8_t* data, size_t size, uint8_t* digest) {
    __m128i h[4];
    for (int w = 0; w < 4; ++w) h[w] = Load(kHamsiInitialChain + 4 * w);
    const uint64_t bits = uint64_t{size} * 8;
    for (; size >= kBlockSize; data += kBlockSize, size -= kBlockSize)
        CompressBlock(h, data, kHamsiRounds, kRoundTable);
    // The block holding the pad byte, then the bit length big-endian.
    uint8_t block[kBlockSize] = {};
    if (size > 0) std::memcpy(block, data, size);
    block[size] = kHamsiPadByte;
    CompressBlock(h, block, kHamsiRounds, kRoundTable);
    for (size_t i = 0; i < kBlockSize; ++i) block[i] = static_cast<uint8_t>(bits >> (56 - 8 * i));
    CompressBlock(h, block, kHamsiFinalRounds, kFinalRoundTable);
    const __m128i big_endian = _mm_setr_epi8(3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12);
    for (int w = 0; w < 4; ++w)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(digest + 16 * w), _mm_shuffle_epi8(h[w], big_endian));
}
