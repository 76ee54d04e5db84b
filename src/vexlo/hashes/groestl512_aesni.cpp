// Groestl-512 on AES-NI. The state is held by rows, one row of 16 bytes per register: ShiftBytes turns
// each row, SubBytes is aesenclast (its ShiftRows undone by the same byte shuffle that turns the row, its
// key carrying the round constants, see RoundKeys), and MixBytes, which mixes the eight rows of every
// column alike, runs on whole rows.
#if defined(__x86_64__)

#include <immintrin.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "vexlo/hashes/aesni_digests.hpp"
#include "vexlo/hashes/groestl512_shared.hpp"

namespace tevrin::vexlo {
namespace {

constexpr size_t kBlockSize = 128;  // bytes
constexpr size_t kLengthSize = kGroestlLengthSize;
constexpr size_t kRows = kGroestlRows;
constexpr size_t kColumns = 16;
constexpr int kRounds = kGroestlRounds;
constexpr uint16_t kDigestBits = 512;

constexpr const int (&kShiftP)[kRows] = kGroestlShiftP;
constexpr const int (&kShiftQ)[kRows] = kGroestlShiftQ;

// The byte shuffle that turns a row left by `shift` and undoes the ShiftRows of aesenclast: byte k of
// the AES state is row k % 4 of column k / 4, and its ShiftRows takes state byte 4((c + r) % 4) + r to
// byte 4c + r.
struct RowShuffle {
    uint8_t index[16];
};

constexpr RowShuffle MakeShuffle(int shift) {
    RowShuffle shuffle{};
    for (int m = 0; m < 16; ++m) {
        const int c = m / 4, r = m % 4;
        const int before = 4 * ((c - r + 4) % 4) + r;  // the byte ShiftRows brings to m
        shuffle.index[m] = static_cast<uint8_t>((before + shift) % 16);
    }
    return shuffle;
}

struct Shuffles {
    RowShuffle row[kRows];
};

constexpr Shuffles MakeShuffles(const int* shifts) {
    Shuffles all{};
    for (size_t i = 0; i < kRows; ++i) all.row[i] = MakeShuffle(shifts[i]);
    return all;
}

alignas(16) constexpr Shuffles kShufflesP = MakeShuffles(kShiftP);
alignas(16) constexpr Shuffles kShufflesQ = MakeShuffles(kShiftQ);

inline __m128i Load(const RowShuffle& shuffle) {
    return _mm_load_si128(reinterpret_cast<const __m128i*>(shuffle.index));
}

// GF(2^8) arithmetic, for the constant tables below.
#include "vexlo/hashes/aes_field.hpp"

constexpr const uint8_t (&kMixRow)[kRows] = kGroestlMixRow;

struct Matrix {
    uint8_t at[kRows][kRows];
};

// The inverse of the MixBytes matrix (row i is kMixRow turned right by i), by Gauss-Jordan elimination.
constexpr Matrix InverseMix() {
    Matrix m{}, inv{};
    for (size_t i = 0; i < kRows; ++i) {
        for (size_t k = 0; k < kRows; ++k) m.at[i][k] = kMixRow[(k + kRows - i) % kRows];
        inv.at[i][i] = 1;
    }
    for (size_t col = 0; col < kRows; ++col) {
        size_t pivot = col;
        while (m.at[pivot][col] == 0) ++pivot;
        for (size_t k = 0; k < kRows; ++k) {
            const uint8_t t = m.at[col][k];
            m.at[col][k] = m.at[pivot][k], m.at[pivot][k] = t;
            const uint8_t u = inv.at[col][k];
            inv.at[col][k] = inv.at[pivot][k], inv.at[pivot][k] = u;
        }
        const uint8_t scale = AesInverse(m.at[col][col]);
        for (size_t k = 0; k < kRows; ++k) {
            m.at[col][k] = AesMul(m.at[col][k], scale);
            inv.at[col][k] = AesMul(inv.at[col][k], scale);
        }
        for (size_t i = 0; i < kRows; ++i) {
            const uint8_t factor = m.at[i][col];
            if (i == col || factor == 0) continue;
            for (size_t k = 0; k < kRows; ++k) {
                m.at[i][k] ^= AesMul(factor, m.at[col][k]);
                inv.at[i][k] ^= AesMul(factor, inv.at[col][k]);
            }
        }
    }
    return inv;
}

constexpr Matrix kInverseMix = InverseMix();
// The MixBytes matrix times kInverseMix is the identity.
constexpr bool InverseHolds() {
    for (size_t i = 0; i < kRows; ++i) {
        for (size_t j = 0; j < kRows; ++j) {
            uint8_t sum = 0;
            for (size_t k = 0; k < kRows; ++k)
                sum ^= AesMul(kMixRow[(k + kRows - i) % kRows], kInverseMix.at[k][j]);
            if (sum != (i == j ? 1 : 0)) return false;
        }
    }
    return true;
}
static_assert(InverseHolds());

// Doubling a byte as (x + x) ^ (x < 0x80 ? 0x1b : 0) gives 2x ^ 0x1b: one shuffle instead of a compare
// and a mask. MixBytes below doubles twice in a row, so every byte of its result is off by
// 2 * 0x1b ^ 0x1b.
constexpr uint8_t kMixOffset = 0x36 ^ 0x1b;

// Round constant of P or Q: byte j of row i.
constexpr uint8_t RoundConstant(bool is_q, int round, size_t i, size_t j) {
    const uint8_t column = static_cast<uint8_t>((j << 4) ^ static_cast<unsigned>(round));
    if (!is_q) return i == 0 ? column : 0;
    return i + 1 < kRows ? 0xff : static_cast<uint8_t>(0xff ^ column);
}

// The keys of the aesenclast of each round. The key is added after SubBytes, so MixBytes carries it on:
// key K gives MixBytes(K) more at the end of the round. Keys that make that the next round's constant,
// less the offset of MixBytes, add both constants for nothing.
struct RoundKeys {
    alignas(16) uint8_t key[kRounds][kRows][kColumns];
};

constexpr RoundKeys MakeRoundKeys(bool is_q) {
    RoundKeys keys{};
    for (int round = 0; round < kRounds; ++round) {
        for (size_t j = 0; j < kColumns; ++j) {
            uint8_t wanted[kRows] = {};
            for (size_t k = 0; k < kRows; ++k) {
                const uint8_t next = round + 1 < kRounds ? RoundConstant(is_q, round + 1, k, j) : 0;
                wanted[k] = static_cast<uint8_t>(next ^ kMixOffset);
            }
            for (size_t i = 0; i < kRows; ++i) {
                uint8_t key = 0;
                for (size_t k = 0; k < kRows; ++k) key ^= AesMul(kInverseMix.at[i][k], wanted[k]);
                keys.key[round][i][j] = key;
            }
        }
    }
    return keys;
}

constexpr RoundKeys kKeysP = MakeRoundKeys(false);
constexpr RoundKeys kKeysQ = MakeRoundKeys(true);

inline __m128i Key(const RoundKeys& keys, int round, size_t row) {
    return _mm_load_si128(reinterpret_cast<const __m128i*>(keys.key[round][row]));
}

// 2x ^ 0x1b for each byte.
[[gnu::always_inline]] inline __m128i DoubleOffset(__m128i x) {
    return _mm_xor_si128(_mm_add_epi8(x, x), _mm_shuffle_epi8(_mm_set1_epi8(0x1b), x));
}

// MixBytes plus kMixOffset in every byte: b_i = sum over j of B[j] a_(i+j) with B = kMixRow, written by
// the bits of the coefficients as b_i = X_i ^ 2 (Y_i ^ 2 Z_i), X, Y and Z sums of rows shared through
// t_j = a_j ^ a_(j+1) and v_j = t_j ^ t_(j+5) (so that Z_i = v_(i+6)); v is made where it is used, which
// keeps fewer rows alive at once than holding all eight.
[[gnu::always_inline]] inline void MixBytes(__m128i* a) {
    __m128i t[kRows];
#pragma GCC unroll 8
    for (size_t j = 0; j < kRows; ++j) t[j] = _mm_xor_si128(a[j], a[(j + 1) % kRows]);
    auto v_at = [&t](size_t j) { return _mm_xor_si128(t[j % kRows], t[(j + 5) % kRows]); };
    __m128i b[kRows];
#pragma GCC unroll 8
    for (size_t i = 0; i < kRows; ++i) {
        const __m128i u = _mm_xor_si128(a[(i + 2) % kRows], t[(i + 6) % kRows]);
        const __m128i x = _mm_xor_si128(u, t[(i + 4) % kRows]);
        const __m128i y = _mm_xor_si128(u, v_at(i));
        b[i] = _mm_xor_si128(x, DoubleOffset(_mm_xor_si128(y, DoubleOffset(v_at(i + 6)))));
    }
#pragma GCC unroll 8
    for (size_t i = 0; i < kRows; ++i) a[i] = b[i];
}

struct RowBytes {
    alignas(16) uint8_t row[kRows][kColumns];
};

constexpr RowBytes FirstConstant(bool is_q) {
    RowBytes constant{};
    for (size_t i = 0; i < kRows; ++i) {
        for (size_t j = 0; j < kColumns; ++j) constant.row[i][j] = RoundConstant(is_q, 0, i, j);
    }
    return constant;
}

constexpr RowBytes kFirstP = FirstConstant(false);
constexpr RowBytes kFirstQ = FirstConstant(true);

// Adds the constant of round 0; the later rounds get theirs through the keys.
template <bool kIsQ>
inline void AddFirstConstant(__m128i* a) {
    const RowBytes& constant = kIsQ ? kFirstQ : kFirstP;
    for (size_t i = 0; i < kRows; ++i)
        a[i] = _mm_xor_si128(a[i], _mm_load_si128(reinterpret_cast<const __m128i*>(constant.row[i])));
}

// AddRoundConstant, SubBytes and ShiftBytes of P or Q on the rows, which hold the round's constant already:
// leaves the next round's constant, carried by MixBytes, added.
template <bool kIsQ>
[[gnu::always_inline]] inline void SubShift(__m128i* a, int round) {
    const Shuffles& shuffles = kIsQ ? kShufflesQ : kShufflesP;
    const RoundKeys& keys = kIsQ ? kKeysQ : kKeysP;
#pragma GCC unroll 8
    for (size_t i = 0; i < kRows; ++i)
        a[i] = _mm_aesenclast_si128(_mm_shuffle_epi8(a[i], Load(shuffles.row[i])), Key(keys, round, i));
}

template <bool kIsQ>
[[gnu::always_inline]] inline void Round(__m128i* a, int round) {
    SubShift<kIsQ>(a, round);
    MixBytes(a);
}

// The 128 bytes of a block (byte k is row k % 8 of column k / 8) as rows.
void LoadRows(const uint8_t* block, __m128i* row) {
    const __m128i* in = reinterpret_cast<const __m128i*>(block);
    // Each load holds two columns; pairing their bytes makes 16-bit lane i row i of both.
    const __m128i pair = _mm_setr_epi8(0, 8, 1, 9, 2, 10, 3, 11, 4, 12, 5, 13, 6, 14, 7, 15);
    __m128i u[8];
    for (int m = 0; m < 8; ++m) u[m] = _mm_shuffle_epi8(_mm_loadu_si128(in + m), pair);
    // Transpose the 8 x 8 matrix of 16-bit lanes.
    __m128i t[8];
    for (int m = 0; m < 4; ++m) {
        t[m] = _mm_unpacklo_epi16(u[2 * m], u[2 * m + 1]);      // rows 0..3, columns 4m..4m+3
        t[m + 4] = _mm_unpackhi_epi16(u[2 * m], u[2 * m + 1]);  // rows 4..7
    }
    for (int half = 0; half < 2; ++half) {
        const __m128i* q = t + 4 * half;
        const __m128i s0 = _mm_unpacklo_epi32(q[0], q[1]);  // rows 0, 1 (+4 half): columns 0..7
        const __m128i s1 = _mm_unpackhi_epi32(q[0], q[1]);  // rows 2, 3: columns 0..7
        const __m128i s2 = _mm_unpacklo_epi32(q[2], q[3]);  // rows 0, 1: columns 8..15
        const __m128i s3 = _mm_unpackhi_epi32(q[2], q[3]);  // rows 2, 3: columns 8..15
        row[4 * half + 0] = _mm_unpacklo_epi64(s0, s2);
        row[4 * half + 1] = _mm_unpackhi_epi64(s0, s2);
        row[4 * half + 2] = _mm_unpacklo_epi64(s1, s3);
        row[4 * half + 3] = _mm_unpackhi_epi64(s1, s3);
    }
}

// Columns 8..15 of the rows, column after column, as 64 bytes.
void StoreLastColumns(const __m128i* row, uint8_t* out) {
    const __m128i a0 = _mm_unpackhi_epi8(row[0], row[1]);  // 16-bit lane k: rows 0, 1 of column 8 + k
    const __m128i a1 = _mm_unpackhi_epi8(row[2], row[3]);
    const __m128i a2 = _mm_unpackhi_epi8(row[4], row[5]);
    const __m128i a3 = _mm_unpackhi_epi8(row[6], row[7]);
    const __m128i b0 = _mm_unpacklo_epi16(a0, a1);  // 32-bit lane k: rows 0..3 of column 8 + k
    const __m128i b1 = _mm_unpackhi_epi16(a0, a1);  // columns 12..15
    const __m128i b2 = _mm_unpacklo_epi16(a2, a3);  // rows 4..7
    const __m128i b3 = _mm_unpackhi_epi16(a2, a3);
    __m128i* o = reinterpret_cast<__m128i*>(out);
    _mm_storeu_si128(o + 0, _mm_unpacklo_epi32(b0, b2));
    _mm_storeu_si128(o + 1, _mm_unpackhi_epi32(b0, b2));
    _mm_storeu_si128(o + 2, _mm_unpacklo_epi32(b1, b3));
    _mm_storeu_si128(o + 3, _mm_unpackhi_epi32(b1, b3));
}

// chain = P(chain ^ m) ^ Q(m) ^ chain; P and Q side by side, each one's S-boxes beside the other's
// MixBytes.
void Compress(__m128i* chain, const uint8_t* block) {
    __m128i q[kRows];
    LoadRows(block, q);
    __m128i p[kRows];
    for (size_t i = 0; i < kRows; ++i) p[i] = _mm_xor_si128(chain[i], q[i]);
    AddFirstConstant<false>(p);
    AddFirstConstant<true>(q);
    for (int round = 0; round < kRounds; ++round) {
        SubShift<false>(p, round);
        SubShift<true>(q, round);
        MixBytes(p);
        MixBytes(q);
    }
    for (size_t i = 0; i < kRows; ++i) chain[i] = _mm_xor_si128(chain[i], _mm_xor_si128(p[i], q[i]));
}

// Digest: the last half of P(chain) ^ chain.
void Output(const __m128i* chain, uint8_t* digest) {
    __m128i x[kRows];
    for (size_t i = 0; i < kRows; ++i) x[i] = chain[i];
    AddFirstConstant<false>(x);
    for (int round = 0; round < kRounds; ++round) Round<false>(x, round);
    for (size_t i = 0; i < kRows; ++i) x[i] = _mm_xor_si128(x[i], chain[i]);
    StoreLastColumns(x, digest);
}

}  // namespace

void Groestl512DigestAesni(const uint8_t* data, size_t size, uint8_t* digest) {
    // The IV: the output size in bits closing column 15, big-endian (rows 6 and 7 of it).
    __m128i chain[kRows] = {};
    chain[6] = _mm_insert_epi8(chain[6], kDigestBits >> 8, kColumns - 1);
    chain[7] = _mm_insert_epi8(chain[7], kDigestBits & 0xff, kColumns - 1);
    size_t done = 0;
    for (; size - done >= kBlockSize; done += kBlockSize) Compress(chain, data + done);

    // 0x80, zeros, then the count of padded blocks; one more block when the count does not fit.
    const size_t left = size - done;
    uint64_t count = done / kBlockSize + 1;
    alignas(16) uint8_t block[kBlockSize] = {};
    std::memcpy(block, data + done, left);
    block[left] = 0x80;
    if (left + 1 > kBlockSize - kLengthSize) {
        Compress(chain, block);
        std::memset(block, 0, kBlockSize);
        ++count;
    }
    for (size_t i = 0; i < kLengthSize; ++i)
        block[kBlockSize - 1 - i] = static_cast<uint8_t>(count >> (8 * i));
    Compress(chain, block);
    Output(chain, digest);
}

}  // namespace tevrin::vexlo

#endif  // defined(__x86_64__)
