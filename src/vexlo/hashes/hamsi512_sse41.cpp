// Hamsi-512 on SSE registers: each row of the state as its even and its odd columns, for processors that
// have SSE4.1 (the caller checks). Same digest as Hamsi512Digest for every message; any thread.
#if defined(__x86_64__)

#include <immintrin.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "vexlo/hashes/hamsi512_shared.hpp"

namespace tevrin::vexlo {
namespace {

constexpr size_t kBlockSize = 8;  // bytes
constexpr int kRows = 4;

// Round constants with the round number already in word 1: row q's even columns, then its odd ones.
struct Words4 {
    alignas(16) uint32_t w[4];
};
struct RoundKeys {
    Words4 e[kRows], o[kRows];
};
struct RoundTable {
    RoundKeys rounds[kHamsiFinalRounds];
};
constexpr RoundTable MakeRoundTable(const uint32_t* alpha) {
    RoundTable t{};
    for (int r = 0; r < kHamsiFinalRounds; ++r) {
        for (int i = 0; i < kHamsiStateWords; ++i) {
            RoundKeys& k = t.rounds[r];
            (i % 2 == 0 ? k.e : k.o)[i / 8].w[i % 8 / 2] = alpha[i] ^ (i == 1 ? uint32_t(r) : 0);
        }
    }
    return t;
}
constexpr RoundTable kRoundTable = MakeRoundTable(kHamsiAlpha);
constexpr RoundTable kFinalRoundTable = MakeRoundTable(kHamsiAlphaFinal);

inline __m128i Load(const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); }

template <int n>
[[gnu::always_inline]] inline __m128i Rotl(__m128i x) {
    return _mm_slli_epi32(x, n) | _mm_srli_epi32(x, 32 - n);
}

// Lane l of the result is lane l + k of x.
template <int k>
[[gnu::always_inline]] inline __m128i Turn(__m128i x) {
    return _mm_shuffle_epi32(x, k % 4 | (k + 1) % 4 << 2 | (k + 2) % 4 << 4 | (k + 3) % 4 << 6);
}

// The lanes of y where bit l of `lanes` is set, the lanes of x elsewhere.
template <int lanes>
[[gnu::always_inline]] inline __m128i Blend(__m128i x, __m128i y) {
    constexpr int kPairs = (lanes & 1) * 3 | (lanes & 2) * 6 | (lanes & 4) * 12 | (lanes & 8) * 24;
    return _mm_blend_epi16(x, y, kPairs);
}

// The S-box on the words of one column, a from row 0 giving the lowest bit.
[[gnu::always_inline]] inline void SBox(__m128i& a, __m128i& b, __m128i& c, __m128i& d) {
    const __m128i bc = b ^ c, ac = a & c, bd = b & d, ad = a & d;
    const __m128i v = a ^ bc ^ (ac & b);
    const __m128i q = (c & (b ^ d)) ^ (ad & bc);
    const __m128i na = bc ^ d ^ ac;
    const __m128i nb = v ^ ad ^ q;
    const __m128i nc = a ^ b ^ d ^ bd ^ q;
    d = ~(v ^ bd);
    a = na, b = nb, c = nc;
}

[[gnu::always_inline]] inline void Mix(__m128i& a, __m128i& b, __m128i& c, __m128i& d) {
    a = Rotl<13>(a);
    c = Rotl<3>(c);
    b = b ^ (a ^ c);
    d = (d ^ c) ^ _mm_slli_epi32(a, 3);
    b = Rotl<1>(b);
    d = Rotl<7>(d);
    a = a ^ (b ^ d);
    c = (c ^ d) ^ _mm_slli_epi32(b, 7);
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

// The state: row q is e[q] (columns 0, 2, 4, 6) and o[q] (columns 1, 3, 5, 7).
struct State {
    __m128i e[kRows], o[kRows];
};

void Rounds(State& s, int rounds, const RoundTable& table) {
    __m128i e0 = s.e[0], e1 = s.e[1], e2 = s.e[2], e3 = s.e[3];
    __m128i o0 = s.o[0], o1 = s.o[1], o2 = s.o[2], o3 = s.o[3];
    for (int r = 0; r < rounds; ++r) {
        const RoundKeys& k = table.rounds[r];
        e0 ^= Load(k.e[0].w), e1 ^= Load(k.e[1].w), e2 ^= Load(k.e[2].w), e3 ^= Load(k.e[3].w);
        o0 ^= Load(k.o[0].w), o1 ^= Load(k.o[1].w), o2 ^= Load(k.o[2].w), o3 ^= Load(k.o[3].w);
        SBox(e0, e1, e2, e3);
        SBox(o0, o1, o2, o3);
        // The eight diagonals: column i of row 0 with column i + q of row q. From an even column they
        // take e0, o1, e2 and o3, from an odd one o0, e1, o2 and e3.
        {
            __m128i c = Turn<1>(e2), d = Turn<1>(o3);
            Mix(e0, o1, c, d);
            e2 = Turn<3>(c), o3 = Turn<3>(d);
        }
        {
            __m128i b = Turn<1>(e1), c = Turn<1>(o2), d = Turn<2>(e3);
            Mix(o0, b, c, d);
            e1 = Turn<3>(b), o2 = Turn<3>(c), e3 = Turn<2>(d);
        }
        // One mix inside each row: row 0 on columns 0, 2, 5, 7, row 1 on 1, 3, 4, 6, row 2 on 0, 3, 5, 6
        // and row 3 on 1, 2, 4, 7 (a, b, c, d in that order); each row's four gathered by one blend, then
        // turned into columns.
        __m128i x0 = Blend<0b1100>(e0, o0), x1 = Blend<0b1100>(o1, e1);
        __m128i x2 = Blend<0b0110>(e2, o2), x3 = Blend<0b0110>(o3, e3);
        Transpose(x0, x1, x2, x3);
        Mix(x0, x1, x2, x3);
        Transpose(x0, x1, x2, x3);
        e0 = Blend<0b0011>(e0, x0), o0 = Blend<0b1100>(o0, x0);
        o1 = Blend<0b0011>(o1, x1), e1 = Blend<0b1100>(e1, x1);
        e2 = Blend<0b1001>(e2, x2), o2 = Blend<0b0110>(o2, x2);
        o3 = Blend<0b1001>(o3, x3), e3 = Blend<0b0110>(e3, x3);
    }
    s = State{{e0, e1, e2, e3}, {o0, o1, o2, o3}};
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
        s.e[q] = _mm_unpacklo_epi64(low, high);
        s.o[q] = _mm_unpackhi_epi64(low, high);
    }
    Rounds(s, rounds, table);
    for (int q = 0; q < kRows; q += 2) {
        h[q] ^= _mm_unpacklo_epi32(s.e[q], s.o[q]);
        h[q + 1] ^= _mm_unpackhi_epi32(s.e[q], s.o[q]);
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

}  // namespace

void Hamsi512DigestSse41(const uint8_t* data, size_t size, uint8_t* digest) {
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

}  // namespace tevrin::vexlo

#endif  // defined(__x86_64__)
