// Fugue-512 with the SMIX of two columns per 64-bit word.
//
// Every SMIX depends on the one before, so the digest is a chain of 124 of them for a 32-byte value and
// its speed is the speed of one SMIX. Here an SMIX is sixteen byte lookups, each giving its byte's whole
// 128-bit contribution as two words, and the columns that leave one SMIX are read by the next where they
// lie, without being moved: the words hold two columns each, interleaved byte by byte (byte 2r is row r
// of the first column, byte 2r + 1 row r of the second), so that turning the rows of both columns is one
// 64-bit rotation. The 36-column state is never held as such while absorbing: it is the last twelve SMIX
// outputs, each of whose columns stays in place until it is read again (see Absorber).
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "vexlo/hashes/aes_round.hpp"
#include "vexlo/hashes/bytes_order.hpp"
#include "vexlo/hashes/fugue512.hpp"

namespace tevrin::vexlo {
namespace {

constexpr size_t kColumns = 36;
constexpr size_t kIvAt = 20;                       // first state column holding the IV
constexpr size_t kWordSize = 4;                    // bytes absorbed per round
constexpr int kStepsPerWord = 4;                   // SMIX per absorbed word
constexpr int kFinalMixSteps = 32;                 // ROR3/CMIX/SMIX steps opening the final transformation
constexpr int kFinalRounds = 13;                   // four-step rounds closing it
constexpr uint64_t kEven = 0x00ff00ff00ff00ffull;  // the first column of a pair

constexpr uint32_t kIv[kColumns - kIvAt] = {
    0x8807a57e, 0xe616af75, 0xc5d3e4db, 0xac9ab027, 0xd915f117, 0xb6eecc54, 0x06e8020b, 0x4a92efd1,
    0xaac6e2c9, 0xddb21398, 0xcae65838, 0x437f203f, 0x25ea78e7, 0x951fddd6, 0xda6ed11d, 0xe13e3567,
};

// A column (row 0 in the high byte, as Fugue writes its words) spread over the even bytes of a word:
// row r at byte 2r.
constexpr uint64_t Spread(uint32_t column) {
    uint64_t x = __builtin_bswap32(column);  // row r at byte r
    x = (x | (x << 16)) & 0x0000ffff0000ffffull;
    return (x | (x << 8)) & kEven;
}

// The inverse of Spread for the even bytes of a word.
constexpr uint32_t Gather(uint64_t spread) {
    uint64_t x = spread & kEven;
    x = (x | (x >> 8)) & 0x0000ffff0000ffffull;
    return __builtin_bswap32(static_cast<uint32_t>(x | (x >> 16)));
}

// An SMIX output: p holds columns 1 (even bytes) and 2 (odd bytes), q columns 3 and 0. This order makes
// the next SMIX's input, (C1 ^ .., C2 ^ .., C3 ^ .., C0), columns 0 and 1 of p and 2 and 3 of q.
struct Out {
    uint64_t p;
    uint64_t q;
};

// Column c (0..3) of an output spread over the even bytes, and back.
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

// SMIX without its S-box, on the 4 x 4 bytes m[r][c] (row r of column c): the column mix by the
// 1 4 7 1 circulant, the row correction (each row's off-diagonal sum, times the transposed circulant),
// and row r turned left by r.
struct Square {
    uint8_t m[4][4];
};

constexpr uint8_t kMix[4] = {1, 4, 7, 1};  // first row of the circulant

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
    Out o{0, 0};
    for (int r = 0; r < 4; ++r) {
        o.p |= uint64_t{s.m[r][1]} << (16 * r) | uint64_t{s.m[r][2]} << (16 * r + 8);
        o.q |= uint64_t{s.m[r][3]} << (16 * r) | uint64_t{s.m[r][0]} << (16 * r + 8);
    }
    return o;
}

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
                for (int c = 0; c < 4; ++c) out.m[r][c] = AesMul(kAesSbox[x], factors.m[r][c]);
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
                w.m[(e + j) % 4][j] = kAesSbox[x];
                const Out o = Pack(LinearMix(w));
                if (o.p != std::rotl(kTables.p[e][x], 16 * j) || o.q != std::rotl(kTables.q[e][x], 16 * j))
                    return false;
            }
        }
    }
    return true;
}
static_assert(TurnedRowsHold());

// The contribution of input column J, the bytes of `word` at parity J % 2, before its turn by J. Byte
// b_r of column J sits at row r: row r - J of column 0, turned by J.
template <int J>
[[gnu::always_inline]] inline void ColumnTerms(uint64_t word, uint64_t& p, uint64_t& q) {
    const auto& t = kTables;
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

// SMIX of the input whose column 0 is the even bytes of `first`, column 1 the odd bytes of `low`, and
// columns 2 and 3 the even and odd bytes of `high`. Columns 1..3 are summed first: where only column 0
// waits on the SMIX before, the rest is done ahead of it.
[[gnu::always_inline]] inline Out Smix(uint64_t first, uint64_t low, uint64_t high) {
    uint64_t p1, q1, p2, q2, p3, q3, p0, q0;
    ColumnTerms<1>(low, p1, q1);
    ColumnTerms<2>(high, p2, q2);
    ColumnTerms<3>(high, p3, q3);
    const uint64_t p = std::rotl(p1, 16) ^ std::rotl(p2 ^ std::rotl(p3, 16), 32);
    const uint64_t q = std::rotl(q1, 16) ^ std::rotl(q2 ^ std::rotl(q3, 16), 32);
    ColumnTerms<0>(first, p0, q0);
    return {p ^ p0, q ^ q0};
}

[[gnu::always_inline]] inline Out Smix(uint64_t low, uint64_t high) { return Smix(low, low, high); }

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

constexpr int kRing = 12;  // SMIX outputs that hold the absorbing state

// The state of a new digest, C0..19 zero and C20..35 the IV, as the ring after step -1 (see Absorber).
constexpr std::array<Out, kRing> MakeInitialRing() {
    uint64_t columns[kColumns + 1] = {};
    for (size_t i = kIvAt; i < kColumns; ++i) columns[i] = Spread(kIv[i - kIvAt]);
    std::array<Out, kRing> ring{};
    for (int m = 0; m < kRing; ++m)
        ring[kRing - 1 - m] =
            FromColumns(columns[3 * m], columns[3 * m + 1], columns[3 * m + 2], columns[3 * m + 3]);
    return ring;
}

// The absorbing rounds and the 32 mixing steps that open the final transformation, as steps of TIX
// (once per word), ROR3, CMIX and SMIX. After step s the state's column 0 is column 0 of output O_s and
// column 3m + l (l = 1..3) is column l of O_(s-m), for m = 0..11: each SMIX overwrites the columns 33,
// 34, 35 and 0 of the turned state, which are O_(s-11)[3], O_(s-12)[1..2] and O_s[0]. So the state is
// the ring of the last twelve outputs, and every column a step touches is in a fixed slot.
class Absorber {
  public:
    // Absorbs the words and runs the 32 mixing steps.
    void Run(const Words& words) {
        // A local ring, which the message bytes cannot alias, with the last output also in `last`.
        std::array<Out, kRing> ring = kInitialRing;
        Out last = ring[kRing - 1];
        const size_t steps = kStepsPerWord * words.Count() + kFinalMixSteps;
        size_t step = 0;
        while (step < steps) {
            // Twelve steps, three words: the slots are in the same places again.
            step = Word<0>(ring, last, words, step, steps);
            step = Word<4>(ring, last, words, step, steps);
            step = Word<8>(ring, last, words, step, steps);
        }
        ring_ = ring;
        last_ = (steps + kRing - 1) % kRing;
    }

    // Column c (0..35) of the state after the last step, spread over the even bytes.
    uint64_t Column(size_t c) const {
        if (c == 0) return ColumnOf(ring_[last_], 0);
        const size_t m = (c - 1) / 3;
        return ColumnOf(ring_[(last_ + kRing - m) % kRing], static_cast<int>(c - 3 * m));
    }

  private:
    using Ring = std::array<Out, kRing>;

    template <int kSlot>
    static Out& At(Ring& ring) {
        return ring[(kSlot % kRing + kRing) % kRing];
    }

    // The four steps of slots k..k+3, the first after a TIX while words remain; none at `steps`.
    template <int k>
    [[gnu::always_inline]] static size_t Word(Ring& ring, Out& last, const Words& words, size_t step,
                                              size_t steps) {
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
    [[gnu::always_inline]] static void Tix(Ring& ring, Out& last, uint64_t word) {
        At<k - 8>(ring).p ^= ColumnOf(last, 0);
        last.q = (last.q & kEven) | (word << 8);
        At<k - 3>(ring).p ^= word << 8;
        last.p ^= At<k - 8>(ring).q & kEven;
        At<k - 2>(ring).p ^= At<k - 9>(ring).q & kEven;
        At<k - 3>(ring).p ^= At<k - 10>(ring).q & kEven;
        At<k - 1>(ring) = last;
    }

    // ROR3, CMIX (C0..2 ^= C4..6 and C18..20 ^= C4..6) and SMIX. The SMIX takes O_(s-11)[3] ^ O_(s-1)[1],
    // O_(s-12)[1] ^ O_(s-1)[2], O_(s-12)[2] ^ O_(s-1)[3] and O_(s-1)[0]: the last output's words with the
    // three older columns moved under them. C18..20 are O_(s-5)[3] and O_(s-6)[1..2].
    template <int k>
    [[gnu::always_inline]] static void Step(Ring& ring, Out& last) {
        const Out& back11 = At<k - 11>(ring);
        const Out& back12 = At<k - 12>(ring);
        const uint64_t low = last.p ^ ((back11.q & kEven) | ((back12.p & kEven) << 8));
        const uint64_t high = last.q ^ ((back12.p >> 8) & kEven);
        At<k - 5>(ring).q ^= last.p & kEven;
        At<k - 6>(ring).p ^= ((last.p >> 8) & kEven) | ((last.q & kEven) << 8);
        last = Smix(low, high);
        At<k>(ring) = last;
    }

    static constexpr std::array<Out, kRing> kInitialRing = MakeInitialRing();

    std::array<Out, kRing> ring_;
    size_t last_ = kRing - 1;  // slot of the last output
};

// The 52 SMIX of the final transformation's second part. Its four steps per round each spread column 0
// into four columns, turn the state by 9, 9, 9 and 8, and mix columns 0..3. Written without turning, in
// the columns of the state as it was when the part began: round i mixes columns 27+i..30+i, 18+i..21+i,
// 9+i..12+i and 1+i..4+i (modulo 36), so each of the four windows moves on by one column per round and
// keeps three of its four columns. The windows are held as the outputs that last mixed them, the other
// columns in `columns_`. A step spreads the column 0 of the output just made into column 1 of every other
// window and into the column ahead of the window just mixed, then mixes its own window's columns 1..3
// with the column ahead of it, leaving its column 0 behind.
class Closer {
  public:
    explicit Closer(const Absorber& absorber) {
        for (size_t c = 0; c < kColumns; ++c) columns_[c] = absorber.Column(c);
    }

    void Run(uint8_t* digest) {
        Out window[4];
        for (int w = 0; w < 4; ++w) {
            const size_t first = kStart[w] - 1;  // the window before round 0, as if just mixed
            window[w] =
                FromColumns(columns_[first], columns_[first + 1], columns_[first + 2], columns_[first + 3]);
        }
        for (size_t i = 0; i < kFinalRounds; ++i) {
            // Window 3 before round 0 is the state's first columns, as the last step left them.
            Substep<0, 3>(window, i, i + kColumns - 1);
            Substep<1, 0>(window, i, i);
            Substep<2, 1>(window, i, i);
            Substep<3, 2>(window, i, i);
        }
        // The closing spread, then columns 1..4, 9..12, 18..21 and 27..30 of the turned state: columns
        // 1..3 of windows 3, 2, 1 and 0 and the column ahead of each.
        Spread<3, -1>(window, kFinalRounds - 1);
        for (int k = 0; k < 4; ++k) {
            const Out& o = window[3 - k];
            const uint64_t out[4] = {ColumnOf(o, 1), ColumnOf(o, 2), ColumnOf(o, 3),
                                     Column(kStart[3 - k] + kFinalRounds + 3)};
            for (int c = 0; c < 4; ++c) StoreBe32(digest + 16 * k + 4 * c, Gather(out[c]));
        }
    }

  private:
    // The first column window w mixes in round 0.
    static constexpr size_t kStart[4] = {27, 18, 9, 1};

    uint64_t& Column(size_t c) { return columns_[c % kColumns]; }

    // Spreads column 0 of window kSource, last mixed in round `round` (modulo 36), into column 1 of the
    // windows other than kSource and kSkip and into the column ahead of kSource; returns it.
    template <int kSource, int kSkip>
    [[gnu::always_inline]] uint64_t Spread(Out* window, size_t round) {
        const uint64_t spread = ColumnOf(window[kSource], 0);
        for (int w = 0; w < 4; ++w) {
            if (w != kSource && w != kSkip) window[w].p ^= spread;
        }
        Column(kStart[kSource] + round + 4) ^= spread;
        return spread;
    }

    template <int kOwn, int kSource>
    [[gnu::always_inline]] void Substep(Out* window, size_t i, size_t source_round) {
        Out& o = window[kOwn];
        const size_t start = kStart[kOwn] + i;
        Column(start + kColumns - 1) = ColumnOf(o, 0);  // left behind
        const uint64_t high = (o.q & kEven) | (Column(start + 3) << 8);
        const uint64_t first = o.p ^ Spread<kSource, kOwn>(window, source_round);
        o = Smix(first, o.p, high);
    }

    uint64_t columns_[kColumns];
};

}  // namespace

void Fugue512DigestPaired(const uint8_t* data, size_t size, uint8_t* digest) {
    const Words words(data, size);
    Absorber absorber;
    absorber.Run(words);
    Closer(absorber).Run(digest);
}

}  // namespace tevrin::vexlo
