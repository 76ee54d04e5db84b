// Fugue-512 with table lookups on the waiting column and AES-NI ahead of it.
//
// Every SMIX of Fugue depends on the one before: a 32-byte value is a chain of 124 of them, so the digest
// takes as long as that chain. Where a vector operation takes twice as long as a scalar one (as on the
// machines measured), an SMIX done by aesenclast and byte shuffles waits longer than one done by sixteen
// table lookups. So each SMIX here is table lookups, and the vector unit works where it need not wait:
//
// - Tables: one lookup per input byte gives that byte's whole share of the SMIX output (its S-box, the
//   column mix, the row correction and the final row turn), as two words holding two columns each,
//   interleaved byte by byte (byte 2r is row r of the first column, byte 2r + 1 of the second), so that
//   the row turn the tables share between columns is a 64-bit rotation for both.
// - Absorbing and the first 32 closing steps (Absorber): the 36-column state is the ring of the last
//   twelve SMIX outputs, read where the outputs lie, never moved; the ring and the column moves between
//   its slots are in vector registers.
// - The last 52 steps (Closer): an SMIX's input there waits on the SMIX before in its column 0 only. That
//   column goes through the tables; the other three, known a few steps ahead, through aesenclast and a
//   shuffled linear part, in time for the step that needs them.
#if defined(__x86_64__)

#include <immintrin.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "vexlo/hashes/aesni_digests.hpp"
#include "vexlo/hashes/fugue512_shared.hpp"

namespace tevrin::vexlo {
namespace {

constexpr size_t kColumns = kFugueColumns;
constexpr size_t kIvAt = kFugueIvAt;
constexpr size_t kWordSize = 4;                    // bytes absorbed per round
constexpr int kStepsPerWord = 4;                   // SMIX per absorbed word
constexpr int kFinalMixSteps = kFugueFinalMixRounds;
constexpr size_t kFinalRounds = kFugueFinalRounds;
constexpr int kRing = 12;                          // SMIX outputs that hold the absorbing state
constexpr uint64_t kEven = 0x00ff00ff00ff00ffull;  // the first column of a pair

constexpr const uint32_t (&kIv)[kColumns - kIvAt] = kFugueIv;

constexpr uint64_t Rotl(uint64_t x, int n) { return n == 0 ? x : (x << n) | (x >> (64 - n)); }

constexpr uint32_t LoadBe32(const uint8_t* p) {
    return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | uint32_t{p[3]};
}

// GF(2^8) and the AES S-box, for the tables.
#include "vexlo/hashes/aes_field.hpp"

struct Sbox {
    uint8_t of[256];
};

constexpr Sbox MakeSbox() {
    Sbox box{};
    for (int x = 0; x < 256; ++x) box.of[x] = AesSubByte(static_cast<uint8_t>(x));
    return box;
}

constexpr Sbox kSbox = MakeSbox();
static_assert(kSbox.of[0x00] == 0x63 && kSbox.of[0x01] == 0x7c && kSbox.of[0x53] == 0xed);

// A column (row 0 in the high byte, as Fugue writes its words) spread over the even bytes of a word:
// row r at byte 2r; and back.
constexpr uint64_t Spread(uint32_t column) {
    uint64_t x = __builtin_bswap32(column);  // row r at byte r
    x = (x | (x << 16)) & 0x0000ffff0000ffffull;
    return (x | (x << 8)) & kEven;
}

constexpr uint32_t Gather(uint64_t spread) {
    uint64_t x = spread & kEven;
    x = (x | (x >> 8)) & 0x0000ffff0000ffffull;
    return __builtin_bswap32(static_cast<uint32_t>(x | (x >> 16)));
}

// An SMIX output: p holds columns 1 (even bytes) and 2 (odd bytes), q columns 3 and 0. This order makes
// the next absorbing step's input, (C1 ^ .., C2 ^ .., C3 ^ .., C0), columns 0 and 1 of p and 2 and 3 of q.
struct Out {
    uint64_t p;
    uint64_t q;
};

// Column c (0..3) of an output, spread over the even bytes.
constexpr uint64_t ColumnOf(const Out& o, int c) {
    switch (c) {
        case 0:
            return (o.q >> 8) & kEven;
        case 1:
            return o.p & kEven;
        case 2:
            return (o.p >> 8) & kEven;
        default:
            return o.q & kEven;
    }
}

constexpr Out FromColumns(uint64_t c0, uint64_t c1, uint64_t c2, uint64_t c3) {
    return {c1 | (c2 << 8), c3 | (c0 << 8)};
}

// Byte 16-bit-pair position of row r of output column c in (p, q) taken as 16 bytes.
constexpr int PairByte(int r, int c) { return c == 0 ? 8 + 2 * r + 1 : c == 3 ? 8 + 2 * r : 2 * r + (c - 1); }

// SMIX without its S-box, on the 4 x 4 bytes m[r][c] (row r of column c): the column mix by the
// 1 4 7 1 circulant, the row correction (each row's off-diagonal sum, times the transposed circulant),
// and row r turned left by r.
struct Square {
    uint8_t m[4][4];
};

constexpr const uint8_t (&kMix)[4] = kFugueMix;

constexpr uint8_t MixAt(int row, int col) { return kMix[(col - row + 4) % 4]; }

constexpr Square LinearMix(const Square& w) {
    Square u{};
    for (int r = 0; r < 4; ++r) {
        uint8_t off_diagonal = 0;
        for (int k = 0; k < 4; ++k) {
            if (k != r) off_diagonal ^= w.m[r][k];
        }
        for (int c = 0; c < 4; ++c) {
            uint8_t sum = 0;
            for (int k = 0; k < 4; ++k) sum ^= AesMul(w.m[k][c], MixAt(r, k));
            u.m[r][c] = sum ^ AesMul(off_diagonal, MixAt(c, r));
        }
    }
    Square turned{};
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) turned.m[r][c] = u.m[r][(r + c) % 4];
    }
    return turned;
}

constexpr Out Pack(const Square& s) {
    uint8_t bytes[16] = {};
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) bytes[PairByte(r, c)] = s.m[r][c];
    }
    Out o{0, 0};
    for (int i = 0; i < 8; ++i)
        o.p |= uint64_t{bytes[i]} << (8 * i), o.q |= uint64_t{bytes[8 + i]} << (8 * i);
    return o;
}

// ---- The tables.

// kTables.p[e][x], kTables.q[e][x]: what input byte x at row e of column 0 adds to the output. The same
// byte at row e + j of column j adds the same with every output row turned down by j, which for both
// columns of a word is a rotation left by 16j.
struct Tables {
    uint64_t p[4][256];
    uint64_t q[4][256];
};

constexpr Tables MakeTables() {
    Tables t{};
    for (int e = 0; e < 4; ++e) {
        // The mix is linear: the output for S-box value v is v times the output for 1, bytewise.
        Square unit{};
        unit.m[e][0] = 1;
        const Square factors = LinearMix(unit);
        for (int x = 0; x < 256; ++x) {
            Square out{};
            for (int r = 0; r < 4; ++r) {
                for (int c = 0; c < 4; ++c) out.m[r][c] = AesMul(kSbox.of[x], factors.m[r][c]);
            }
            const Out o = Pack(out);
            t.p[e][x] = o.p;
            t.q[e][x] = o.q;
        }
    }
    return t;
}

alignas(64) constexpr Tables kTables = MakeTables();

constexpr bool TurnedRowsHold() {
    for (int j = 0; j < 4; ++j) {
        for (int e = 0; e < 4; ++e) {
            for (int x = 0; x < 256; x += 51) {
                Square w{};
                w.m[(e + j) % 4][j] = kSbox.of[x];
                const Out o = Pack(LinearMix(w));
                if (o.p != Rotl(kTables.p[e][x], 16 * j) || o.q != Rotl(kTables.q[e][x], 16 * j))
                    return false;
            }
        }
    }
    return true;
}
static_assert(TurnedRowsHold());

// The share of input column J, the bytes of `word` at parity J % 2, before its turn by J. Byte b_r of
// column J sits at row r: row r - J of column 0, turned by J.
template <int J>
[[gnu::always_inline]] inline void ColumnTerms(uint64_t word, uint64_t& p, uint64_t& q) {
    const Tables& t = kTables;
    if constexpr (J % 2 == 1) word >>= 8;
    unsigned b = word & 0xff;
    p = t.p[(4 - J) % 4][b], q = t.q[(4 - J) % 4][b];
    word >>= 16, b = word & 0xff;
    p ^= t.p[(5 - J) % 4][b], q ^= t.q[(5 - J) % 4][b];
    word >>= 16, b = word & 0xff;
    p ^= t.p[(6 - J) % 4][b], q ^= t.q[(6 - J) % 4][b];
    word >>= 16, b = word & 0xff;
    p ^= t.p[(7 - J) % 4][b], q ^= t.q[(7 - J) % 4][b];
}

// SMIX of the input whose columns 0 and 1 are the even and odd bytes of `low`, and columns 2 and 3 those
// of `high`.
[[gnu::always_inline]] inline Out Smix(uint64_t low, uint64_t high) {
    uint64_t p0, q0, p1, q1, p2, q2, p3, q3;
    ColumnTerms<1>(low, p1, q1);
    ColumnTerms<2>(high, p2, q2);
    ColumnTerms<3>(high, p3, q3);
    ColumnTerms<0>(low, p0, q0);
    return {p0 ^ Rotl(p1, 16) ^ Rotl(p2 ^ Rotl(p3, 16), 32), q0 ^ Rotl(q1, 16) ^ Rotl(q2 ^ Rotl(q3, 16), 32)};
}

// ---- The same SMIX on AES-NI, for columns 1..3 of its input.

struct Bytes16 {
    alignas(16) uint8_t b[16];
};

inline __m128i Load(const Bytes16& v) { return _mm_load_si128(reinterpret_cast<const __m128i*>(v.b)); }

// c * x for the 16 values of a nibble: x = n (low) or x = n << 4 (high).
constexpr Bytes16 NibbleProducts(uint8_t c, bool high) {
    Bytes16 t{};
    for (int n = 0; n < 16; ++n) t.b[n] = AesMul(static_cast<uint8_t>(high ? n << 4 : n), c);
    return t;
}

constexpr Bytes16 kTimes4Low = NibbleProducts(4, false), kTimes4High = NibbleProducts(4, true);
constexpr Bytes16 kTimes7Low = NibbleProducts(7, false), kTimes7High = NibbleProducts(7, true);

// The input is a register whose byte 4c + r is row r of column c (the AES state's order); w is its
// S-box output as aesenclast leaves it, w[r][c] = S(input row r, column (c + r) % 4). Then
//   O[r][c] = w[r][c] ^ w[r+3][c+1] ^ 4 w[r+1][c+3] ^ 7 w[r+2][c+2] ^ k[c] (w[r][1] ^ w[r][2] ^ w[r][3])
// (indices modulo 4, k = 1 1 7 4), written at PairByte(r, c). Byte shuffles of w, 4w and 7w give each
// term; terms that land on different bytes share a shuffle.
constexpr int kMaxShuffles = 8;

struct LinearPart {
    Bytes16 shuffle[3][kMaxShuffles];  // of w, 4w and 7w
    int count[3];
};

constexpr LinearPart MakeLinearPart() {
    uint8_t sources[3][16][kMaxShuffles] = {};
    int size[3][16] = {};
    auto add = [&](int factor, int out, int row, int col) {
        const uint8_t source = static_cast<uint8_t>(4 * (col % 4) + row % 4);
        int* n = &size[factor][out];
        for (int i = 0; i < *n; ++i) {
            if (sources[factor][out][i] == source) {  // x ^ x
                sources[factor][out][i] = sources[factor][out][--*n];
                return;
            }
        }
        sources[factor][out][(*n)++] = source;
    };
    constexpr int kOnes = 0, kFours = 1, kSevens = 2;
    constexpr int kCorrection[4] = {kOnes, kOnes, kSevens, kFours};
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            const int out = PairByte(r, c);
            add(kOnes, out, r, c);
            add(kOnes, out, r + 3, c + 1);
            add(kFours, out, r + 1, c + 3);
            add(kSevens, out, r + 2, c + 2);
            for (int k = 1; k < 4; ++k) add(kCorrection[c], out, r, k);
        }
    }
    LinearPart part{};
    for (int f = 0; f < 3; ++f) {
        for (int out = 0; out < 16; ++out) {
            if (size[f][out] > part.count[f]) part.count[f] = size[f][out];
        }
        for (int i = 0; i < kMaxShuffles; ++i) {
            for (int out = 0; out < 16; ++out)
                part.shuffle[f][i].b[out] = i < size[f][out] ? sources[f][out][i] : 0x80;
        }
    }
    return part;
}

constexpr LinearPart kLinear = MakeLinearPart();

// The bytes of w that come from input column 0, row r: w[r][(4 - r) % 4]; the others kept.
constexpr Bytes16 MakeDropColumn0() {
    Bytes16 mask{};
    for (int i = 0; i < 16; ++i) mask.b[i] = 0xff;
    for (int r = 0; r < 4; ++r) mask.b[4 * ((4 - r) % 4) + r] = 0;
    return mask;
}

constexpr Bytes16 kDropColumn0 = MakeDropColumn0();

template <int kFactor, int kFirst>
[[gnu::always_inline]] inline __m128i Terms(__m128i x) {
    constexpr int n = kLinear.count[kFactor] - kFirst;
    static_assert(n >= 1);
    if constexpr (n == 1) {
        return _mm_shuffle_epi8(x, Load(kLinear.shuffle[kFactor][kFirst]));
    } else {
        // Halves, so that the sum is a shallow tree.
        constexpr int kHalf = kFirst + n / 2;
        __m128i low = _mm_shuffle_epi8(x, Load(kLinear.shuffle[kFactor][kFirst]));
        for (int i = kFirst + 1; i < kHalf; ++i)
            low = _mm_xor_si128(low, _mm_shuffle_epi8(x, Load(kLinear.shuffle[kFactor][i])));
        return _mm_xor_si128(low, Terms<kFactor, kHalf>(x));
    }
}

// The share of columns 1..3 of `in` in its SMIX, as (p, q) in one register.
inline __m128i SmixWithoutColumn0(__m128i in) {
    const __m128i w = _mm_and_si128(_mm_aesenclast_si128(in, _mm_setzero_si128()), Load(kDropColumn0));
    const __m128i nibble = _mm_set1_epi8(0x0f);
    const __m128i low = _mm_and_si128(w, nibble);
    const __m128i high = _mm_and_si128(_mm_srli_epi16(w, 4), nibble);
    const __m128i w4 =
        _mm_xor_si128(_mm_shuffle_epi8(Load(kTimes4Low), low), _mm_shuffle_epi8(Load(kTimes4High), high));
    const __m128i w7 =
        _mm_xor_si128(_mm_shuffle_epi8(Load(kTimes7Low), low), _mm_shuffle_epi8(Load(kTimes7High), high));
    return _mm_xor_si128(Terms<0, 0>(w), _mm_xor_si128(Terms<1, 0>(w4), Terms<2, 0>(w7)));
}

// From an output's (p, q) and a column spread over the even bytes of `next`: the register of the input
// (-, o column 2, o column 3, o column 0 ^ next), rows in the AES state's order.
constexpr Bytes16 MakeNextInput(bool from_output) {
    Bytes16 shuffle{};
    for (int i = 0; i < 16; ++i) shuffle.b[i] = 0x80;
    for (int r = 0; r < 4; ++r) {
        if (from_output) {
            shuffle.b[4 + r] = static_cast<uint8_t>(PairByte(r, 2));
            shuffle.b[8 + r] = static_cast<uint8_t>(PairByte(r, 3));
            shuffle.b[12 + r] = static_cast<uint8_t>(PairByte(r, 0));
        } else {
            shuffle.b[12 + r] = static_cast<uint8_t>(2 * r);
        }
    }
    return shuffle;
}

constexpr Bytes16 kFromOutput = MakeNextInput(true);
constexpr Bytes16 kFromNext = MakeNextInput(false);

inline __m128i NextInput(const Out& o, uint64_t next) {
    const __m128i out = _mm_set_epi64x(static_cast<long long>(o.q), static_cast<long long>(o.p));
    const __m128i ahead = _mm_cvtsi64_si128(static_cast<long long>(next));
    return _mm_xor_si128(_mm_shuffle_epi8(out, Load(kFromOutput)), _mm_shuffle_epi8(ahead, Load(kFromNext)));
}

// ---- Absorbing.

// The message words of a digest: the whole words of the message, then the last bytes filled with zeros
// (when the length is not a multiple of 4) and the 64-bit bit length, high word first.
class Words {
  public:
    Words(const uint8_t* data, size_t size) : data_(data), whole_(size / kWordSize) {
        size_t n = 0;
        if (const size_t left = size % kWordSize; left > 0) {
            uint8_t last[kWordSize] = {};
            std::memcpy(last, data + kWordSize * whole_, left);
            tail_[n++] = LoadBe32(last);
        }
        const uint64_t bits = uint64_t{size} * 8;
        tail_[n++] = static_cast<uint32_t>(bits >> 32);
        tail_[n++] = static_cast<uint32_t>(bits);
        count_ = whole_ + n;
    }

    size_t Count() const { return count_; }
    uint32_t operator[](size_t i) const {
        return i < whole_ ? LoadBe32(data_ + kWordSize * i) : tail_[i - whole_];
    }

  private:
    const uint8_t* data_;
    size_t whole_;
    uint32_t tail_[3];
    size_t count_;
};

struct Ring {
    Out slot[kRing];
};

// The state of a new digest, C0..19 zero and C20..35 the IV, as the ring after step -1 (see Absorber).
constexpr Ring MakeInitialRing() {
    uint64_t columns[kColumns + 1] = {};
    for (size_t i = kIvAt; i < kColumns; ++i) columns[i] = Spread(kIv[i - kIvAt]);
    Ring ring{};
    for (int m = 0; m < kRing; ++m) {
        ring.slot[kRing - 1 - m] =
            FromColumns(columns[3 * m], columns[3 * m + 1], columns[3 * m + 2], columns[3 * m + 3]);
    }
    return ring;
}

constexpr Ring kInitialRing = MakeInitialRing();

inline __m128i ToVector(const Out& o) {
    return _mm_set_epi64x(static_cast<long long>(o.q), static_cast<long long>(o.p));
}

inline Out ToOut(__m128i v) {
    return {static_cast<uint64_t>(_mm_cvtsi128_si64(v)), static_cast<uint64_t>(_mm_extract_epi64(v, 1))};
}

// The absorbing rounds and the 32 mixing steps that open the final transformation, as steps of TIX
// (once per word), ROR3, CMIX and SMIX. After step s the state's column 0 is column 0 of output O_s and
// column 3m + l (l = 1..3) is column l of O_(s-m), for m = 0..11: each SMIX overwrites the columns 33,
// 34, 35 and 0 of the turned state, which are O_(s-11)[3], O_(s-12)[1..2] and O_s[0]. So the state is
// the ring of the last twelve outputs, and every column a step touches is in a fixed slot. The ring is
// kept as (p, q) registers and the column moves between its slots run there, which leaves the scalar
// registers to the SMIX chain.
class Absorber {
  public:
    // Absorbs the words and runs the 32 mixing steps; writes the 36 columns of the state, spread. Kept
    // out of line: with the closing rounds beside it the compiler spreads its registers thinner.
    [[gnu::noinline]] static void Run(const Words& words, uint64_t* columns) {
        VectorRing ring;
        for (int i = 0; i < kRing; ++i) ring.slot[i] = ToVector(kInitialRing.slot[i]);
        Out last = kInitialRing.slot[kRing - 1];  // also in its slot
        const size_t steps = kStepsPerWord * words.Count() + kFinalMixSteps;
        size_t step = 0;
        while (step < steps) {
            // Twelve steps, three words: the slots are in the same places again.
            step = FourSteps<0>(ring, last, words, step, steps);
            step = FourSteps<4>(ring, last, words, step, steps);
            step = FourSteps<8>(ring, last, words, step, steps);
        }
        const size_t end = (steps + kRing - 1) % kRing;  // slot of the last output
        Out outputs[kRing];
        for (int i = 0; i < kRing; ++i) outputs[i] = ToOut(ring.slot[i]);
        columns[0] = ColumnOf(outputs[end], 0);
        for (size_t c = 1; c < kColumns; ++c) {
            const size_t m = (c - 1) / 3;
            columns[c] = ColumnOf(outputs[(end + kRing - m) % kRing], static_cast<int>(c - 3 * m));
        }
    }

  private:
    struct VectorRing {
        __m128i slot[kRing];  // (p, q)
    };

    template <int kSlot>
    static __m128i& At(VectorRing& ring) {
        return ring.slot[(kSlot % kRing + kRing) % kRing];
    }

    // The four steps of slots k..k+3, the first after a TIX while words remain; none at `steps`.
    template <int k>
    [[gnu::always_inline]] static size_t FourSteps(VectorRing& ring, Out& last, const Words& words,
                                                   size_t step, size_t steps) {
        if (step >= steps) return step;
        if (const size_t word = step / kStepsPerWord; word < words.Count())
            Tix<k>(ring, last, Spread(words[word]));
        Step<k>(ring, last);
        Step<k + 1>(ring, last);
        Step<k + 2>(ring, last);
        Step<k + 3>(ring, last);
        return step + kStepsPerWord;
    }

    // TIX before the step of slot k, C the columns after the step before: C22 ^= C0, C0 = P, C8 ^= P,
    // C1 ^= C24, C4 ^= C27, C7 ^= C30.
    template <int k>
    [[gnu::always_inline]] static void Tix(VectorRing& ring, Out& last, uint64_t word) {
        Out back8 = ToOut(At<k - 8>(ring)), back3 = ToOut(At<k - 3>(ring)), back2 = ToOut(At<k - 2>(ring));
        const Out back9 = ToOut(At<k - 9>(ring)), back10 = ToOut(At<k - 10>(ring));
        back8.p ^= ColumnOf(last, 0);
        last.q = (last.q & kEven) | (word << 8);
        back3.p ^= word << 8;
        last.p ^= back8.q & kEven;
        back2.p ^= back9.q & kEven;
        back3.p ^= back10.q & kEven;
        At<k - 8>(ring) = ToVector(back8);
        At<k - 3>(ring) = ToVector(back3);
        At<k - 2>(ring) = ToVector(back2);
        At<k - 1>(ring) = ToVector(last);
    }

    // ROR3, CMIX (C0..2 ^= C4..6 and C18..20 ^= C4..6) and SMIX. The SMIX takes O_(s-11)[3] ^ O_(s-1)[1],
    // O_(s-12)[1] ^ O_(s-1)[2], O_(s-12)[2] ^ O_(s-1)[3] and O_(s-1)[0]: the last output's words with the
    // three older columns moved under them. C18..20 are O_(s-5)[3] and O_(s-6)[1..2].
    template <int k>
    [[gnu::always_inline]] static void Step(VectorRing& ring, Out& last) {
        const __m128i even = _mm_set1_epi64x(static_cast<long long>(kEven));
        const __m128i back11 = At<k - 11>(ring), back12 = At<k - 12>(ring);
        // (back11.q & E) | ((back12.p & E) << 8) under p, (back12.p >> 8) & E under q.
        const __m128i under_p = _mm_or_si128(_mm_and_si128(_mm_unpackhi_epi64(back11, back11), even),
                                             _mm_slli_epi64(_mm_and_si128(back12, even), 8));
        const __m128i under_q = _mm_and_si128(_mm_srli_epi64(back12, 8), even);
        const uint64_t low = last.p ^ static_cast<uint64_t>(_mm_cvtsi128_si64(under_p));
        const uint64_t high = last.q ^ static_cast<uint64_t>(_mm_cvtsi128_si64(under_q));
        // back5.q ^= last.p & E; back6.p ^= ((last.p >> 8) & E) | ((last.q & E) << 8).
        const __m128i l = ToVector(last);
        At<k - 5>(ring) = _mm_xor_si128(At<k - 5>(ring), _mm_slli_si128(_mm_and_si128(l, even), 8));
        const __m128i moved = _mm_or_si128(_mm_and_si128(_mm_srli_epi64(l, 8), even),
                                           _mm_slli_epi64(_mm_and_si128(_mm_unpackhi_epi64(l, l), even), 8));
        At<k - 6>(ring) = _mm_xor_si128(At<k - 6>(ring), _mm_move_epi64(moved));
        last = Smix(low, high);
        At<k>(ring) = ToVector(last);
    }
};

// ---- Closing.

// The 52 SMIX of the final transformation's second part. Its four steps per round each spread column 0
// into four columns, turn the state by 9, 9, 9 and 8, and mix columns 0..3. Written without turning, in
// the columns of the state as it was when the part began: round i mixes columns 27+i..30+i, 18+i..21+i,
// 9+i..12+i and 1+i..4+i (modulo 36), so each of the four windows moves on by one column per round and
// keeps three of its four columns. A window is held as the output that last mixed it, the other columns
// in `columns_`. A step spreads column 0 of the output just made into column 1 of every other window and
// into the column ahead of the window just mixed, then mixes its own window's columns 1..3 with the
// column ahead of it, leaving its column 0 behind.
//
// Column 1 of a window is column 0 of its next input, the one that waits on the step before; its share
// goes through the tables. The share of the other three, the output's columns 2 and 3 and the column
// ahead (which only the spread of the very next step changes), is made by AES-NI right after the output.
class Closer {
  public:
    explicit Closer(const uint64_t* columns) {
        // A copy of its own, which the windows' words cannot alias.
        std::memcpy(columns_, columns, sizeof(columns_));
        for (int w = 0; w < 4; ++w) {
            const size_t first = kStart[w] - 1;  // the window before round 0, as if just mixed
            window_[w] =
                FromColumns(columns[first], columns[first + 1], columns[first + 2], columns[first + 3]);
            // NextInput adds the window's column 0 to the column ahead, as the spread of the next step
            // does; before round 0 only window 3 spreads before it mixes.
            const uint64_t ahead = columns[first + 4] ^ (w == 3 ? 0 : ColumnOf(window_[w], 0));
            rest_[w] = SmixWithoutColumn0(NextInput(window_[w], ahead));
        }
    }

    [[gnu::noinline]] void Run(uint8_t* digest) {
        for (size_t i = 0; i < kFinalRounds; ++i) {
            const bool more = i + 1 < kFinalRounds;
            Substep<0, 3>(i, i - 1, more);  // window 3 "before round 0" is the state as the last step left it
            Substep<1, 0>(i, i, more);
            Substep<2, 1>(i, i, more);
            Substep<3, 2>(i, i, more);
        }
        // The closing spread, then columns 1..4, 9..12, 18..21 and 27..30 of the turned state: columns
        // 1..3 of windows 3, 2, 1 and 0 and the column ahead of each.
        Spread<3, -1>(kFinalRounds - 1);
        for (int k = 0; k < 4; ++k) {
            const Out& o = window_[3 - k];
            const uint64_t out[4] = {ColumnOf(o, 1), ColumnOf(o, 2), ColumnOf(o, 3),
                                     Column(kStart[3 - k] + kFinalRounds + 3)};
            for (int c = 0; c < 4; ++c) {
                const uint32_t v = Gather(out[c]);
                for (int b = 0; b < 4; ++b)
                    digest[16 * k + 4 * c + b] = static_cast<uint8_t>(v >> (24 - 8 * b));
            }
        }
    }

  private:
    // The first column window w mixes in round 0.
    static constexpr size_t kStart[4] = {27, 18, 9, 1};

    // Column c, for c below twice the column count.
    uint64_t& Column(size_t c) { return columns_[c < kColumns ? c : c - kColumns]; }

    // Spreads column 0 of window kSource (mixed last in round `round`; -1 wraps) into column 1 of the windows
    // other than kSource and kSkip, and into the column ahead of kSource; returns it.
    template <int kSource, int kSkip>
    [[gnu::always_inline]] uint64_t Spread(size_t round) {
        const uint64_t spread = ColumnOf(window_[kSource], 0);
#pragma GCC unroll 4
        for (int w = 0; w < 4; ++w) {
            if (w != kSource && w != kSkip) window_[w].p ^= spread;
        }
        Column(kStart[kSource] + round + 4) ^= spread;
        return spread;
    }

    template <int kOwn, int kSource>
    [[gnu::always_inline]] void Substep(size_t i, size_t source_round, bool more) {
        Out& o = window_[kOwn];
        const size_t start = kStart[kOwn] + i;
        Column(start - 1) = ColumnOf(o, 0);  // left behind
        const uint64_t first = o.p ^ Spread<kSource, kOwn>(source_round);
        uint64_t p, q;
        ColumnTerms<0>(first, p, q);
        const Out rest = ToOut(rest_[kOwn]);
        o = {p ^ rest.p, q ^ rest.q};
        // The next step spreads this output's column 0 into the column ahead, this window's next fresh one.
        if (more) rest_[kOwn] = SmixWithoutColumn0(NextInput(o, Column(start + 4)));
    }

    uint64_t columns_[kColumns];
    Out window_[4];
    __m128i rest_[4];  // the share of columns 1..3 in each window's next mix, (p, q)
};

}  // namespace

void Fugue512DigestAesni(const uint8_t* data, size_t size, uint8_t* digest) {
    const Words words(data, size);
    uint64_t columns[kColumns];
    Absorber::Run(words, columns);
    Closer(columns).Run(digest);
}

}  // namespace tevrin::vexlo

#endif  // defined(__x86_64__)
