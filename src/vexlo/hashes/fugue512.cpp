#include "vexlo/hashes/fugue512.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "vexlo/hashes/aes_round.hpp"

namespace tevrin::vexlo {
namespace {

constexpr size_t kColumns = Fugue512::kColumns;
constexpr size_t kWordSize = Fugue512::kWordSize;
constexpr size_t kIvAt = 20;         // first state column holding the IV
constexpr int kFinalMixRounds = 32;  // ROR3/CMIX/SMIX rounds opening the final transformation
constexpr int kFinalRounds = 13;     // four-step rounds closing it

constexpr uint32_t kIv[kColumns - kIvAt] = {
    0x8807a57e, 0xe616af75, 0xc5d3e4db, 0xac9ab027, 0xd915f117, 0xb6eecc54, 0x06e8020b, 0x4a92efd1,
    0xaac6e2c9, 0xddb21398, 0xcae65838, 0x437f203f, 0x25ea78e7, 0x951fddd6, 0xda6ed11d, 0xe13e3567,
};

// Columns written out as the digest, in order.
constexpr size_t kOutput[kDigest512Size / 4] = {1, 2, 3, 4, 9, 10, 11, 12, 18, 19, 20, 21, 27, 28, 29, 30};

using Tables = std::array<std::array<uint32_t, 256>, 4>;

// kTables[r][x]: column r of the SMIX matrix (rows 1 4 7 1 circulant) times S(x), row 0 in the high byte.
constexpr Tables MakeTables() {
    Tables tables{};
    for (int x = 0; x < 256; ++x) {
        const uint8_t s = kAesSbox[x];
        const uint32_t column = static_cast<uint32_t>(s) << 24 | static_cast<uint32_t>(s) << 16 |
                                static_cast<uint32_t>(AesMul(s, 7)) << 8 | AesMul(s, 4);
        for (int r = 0; r < 4; ++r) tables[r][x] = std::rotr(column, 8 * r);
    }
    return tables;
}

constexpr Tables kTables = MakeTables();
static_assert(kTables[0][0] == 0x63633297 && kTables[3][0] == 0x63329763);

// The same tables shifted into the high half of a 64-bit word, for pairs of columns held in one word.
constexpr std::array<std::array<uint64_t, 256>, 4> MakeHighTables() {
    std::array<std::array<uint64_t, 256>, 4> tables{};
    for (int r = 0; r < 4; ++r) {
        for (int x = 0; x < 256; ++x) tables[r][x] = uint64_t{kTables[r][x]} << 32;
    }
    return tables;
}

constexpr std::array<std::array<uint64_t, 256>, 4> kHighTables = MakeHighTables();

// Column i of a state whose rotation is kBase lives at s[At<kBase>(i)]. Turning right by n columns
// lowers the rotation by n, so each step is compiled for its own rotation and moves no data.
template <size_t kBase>
constexpr size_t At(size_t i) {
    return (kBase + i) % kColumns;
}

template <size_t kBase, size_t kTurn>
constexpr size_t kTurned = (kBase + kColumns - kTurn) % kColumns;

// Row r (0 = most significant byte) of a column in the state, read as one byte from memory: cheaper
// than shifting it out of a register, and it keeps the columns out of registers.
template <int kRow>
inline unsigned RowOf(const uint32_t& column) {
    static_assert(std::endian::native == std::endian::little || std::endian::native == std::endian::big);
    constexpr int at = std::endian::native == std::endian::little ? 3 - kRow : kRow;
    return reinterpret_cast<const uint8_t*>(&column)[at];
}

// SMIX on columns 0..3: S-box, the column mix, the row correction, then row r turns left by r.
// With l[r][c] = T_r[row r of column c], the mixed column c is cc[c] = XOR over r of l[r][c], and byte
// c of the off-diagonal row sum rr[r] = XOR over c != r of l[r][c] is exactly row r's correction in
// column c. So the result is cc XOR the byte transpose of rr, with row r then turned left by r.
// Columns and row sums travel in pairs, one 64-bit word each (the even index in the high half).
template <size_t kBase>
[[gnu::always_inline]] inline void Smix(uint32_t* s) {
    const auto& lo = kTables;
    const auto& hi = kHighTables;
    uint32_t& c0 = s[At<kBase>(0)];
    uint32_t& c1 = s[At<kBase>(1)];
    uint32_t& c2 = s[At<kBase>(2)];
    uint32_t& c3 = s[At<kBase>(3)];
    uint64_t cc01, cc23, rr01, rr23;
    unsigned b = RowOf<0>(c0);
    cc01 = hi[0][b];
    b = RowOf<1>(c0), cc01 ^= hi[1][b], rr01 = lo[1][b];
    b = RowOf<2>(c0), cc01 ^= hi[2][b], rr23 = hi[2][b];
    b = RowOf<3>(c0), cc01 ^= hi[3][b], rr23 ^= lo[3][b];
    b = RowOf<0>(c1), cc01 ^= lo[0][b], rr01 ^= hi[0][b];
    b = RowOf<1>(c1), cc01 ^= lo[1][b];
    b = RowOf<2>(c1), cc01 ^= lo[2][b], rr23 ^= hi[2][b];
    b = RowOf<3>(c1), cc01 ^= lo[3][b], rr23 ^= lo[3][b];
    b = RowOf<0>(c2), cc23 = hi[0][b], rr01 ^= hi[0][b];
    b = RowOf<1>(c2), cc23 ^= hi[1][b], rr01 ^= lo[1][b];
    b = RowOf<2>(c2), cc23 ^= hi[2][b];
    b = RowOf<3>(c2), cc23 ^= hi[3][b], rr23 ^= lo[3][b];
    b = RowOf<0>(c3), cc23 ^= lo[0][b], rr01 ^= hi[0][b];
    b = RowOf<1>(c3), cc23 ^= lo[1][b], rr01 ^= lo[1][b];
    b = RowOf<2>(c3), cc23 ^= lo[2][b], rr23 ^= hi[2][b];
    b = RowOf<3>(c3), cc23 ^= lo[3][b];
    // Transpose the row sums: swap bytes within each pair, then 16-bit halves across the pairs.
    uint64_t m = ((rr01 >> 24) ^ rr01) & 0x00000000ff00ff00;
    rr01 ^= m ^ (m << 24);
    m = ((rr23 >> 24) ^ rr23) & 0x00000000ff00ff00;
    rr23 ^= m ^ (m << 24);
    m = ((rr01 << 16) ^ rr23) & 0xffff0000ffff0000;
    rr23 ^= m, rr01 ^= m >> 16;
    const uint64_t f01 = cc01 ^ rr01, f23 = cc23 ^ rr23;
    // Row r turns left by r: out[c] row r = f[(c + r) % 4] row r.
    const uint64_t f12 = (f01 << 32) | (f23 >> 32), f30 = (f23 << 32) | (f01 >> 32);
    constexpr uint64_t k0 = 0xff000000ff000000, k1 = k0 >> 8, k2 = k0 >> 16, k3 = k0 >> 24;
    const uint64_t out01 = (f01 & k0) | (f12 & k1) | (f23 & k2) | (f30 & k3);
    const uint64_t out23 = (f23 & k0) | (f30 & k1) | (f01 & k2) | (f12 & k3);
    c0 = static_cast<uint32_t>(out01 >> 32), c1 = static_cast<uint32_t>(out01);
    c2 = static_cast<uint32_t>(out23 >> 32), c3 = static_cast<uint32_t>(out23);
}

// One mixing step: ROR3, CMIX, SMIX; kBase is the rotation before the turn.
template <size_t kBase>
[[gnu::always_inline]] inline void MixStep(uint32_t* s) {
    constexpr size_t b = kTurned<kBase, 3>;
    s[At<b>(0)] ^= s[At<b>(4)], s[At<b>(1)] ^= s[At<b>(5)], s[At<b>(2)] ^= s[At<b>(6)];
    s[At<b>(18)] ^= s[At<b>(4)], s[At<b>(19)] ^= s[At<b>(5)], s[At<b>(20)] ^= s[At<b>(6)];
    Smix<b>(s);
}

template <size_t kBase, int kSteps>
[[gnu::always_inline]] inline void MixSteps(uint32_t* s) {
    if constexpr (kSteps > 0) {
        MixStep<kBase>(s);
        MixSteps<kTurned<kBase, 3>, kSteps - 1>(s);
    }
}

// Absorbs one big-endian message word (TIX, then four mixing steps); the rotation drops by 12.
template <size_t kBase>
inline void Round(uint32_t* s, uint32_t word) {
    s[At<kBase>(22)] ^= s[At<kBase>(0)];
    s[At<kBase>(0)] = word;
    s[At<kBase>(8)] ^= word;
    s[At<kBase>(1)] ^= s[At<kBase>(24)], s[At<kBase>(4)] ^= s[At<kBase>(27)], s[At<kBase>(7)] ^= s[At<kBase>(30)];
    MixSteps<kBase, 4>(s);
}

constexpr size_t kWordTurn = 12;  // columns the state turns per absorbed word

// The absorbing state of an object or a one-shot digest: the columns and their rotation.
struct Absorber {
    uint32_t* s;
    size_t base;

    void Absorb(uint32_t word) {
        switch (base) {
            case 0:
                Round<0>(s, word);
                break;
            case kColumns - kWordTurn:
                Round<kColumns - kWordTurn>(s, word);
                break;
            default:
                Round<kColumns - 2 * kWordTurn>(s, word);
                break;
        }
        base = (base + kColumns - kWordTurn) % kColumns;
    }
};

template <size_t kBase>
inline void SpreadFirst(uint32_t* s, const size_t (&targets)[4]) {
    const uint32_t first = s[At<kBase>(0)];
    for (size_t target : targets) s[(kBase + target) % kColumns] ^= first;
}

constexpr size_t kSpread[4][4] = {{4, 9, 18, 27}, {4, 10, 18, 27}, {4, 10, 19, 27}, {4, 10, 19, 28}};

// One closing round: four steps, each spreading column 0 into four columns, turning by 9, 9, 9, then 8,
// and mixing. The rotation rises by one per round.
template <size_t kBase>
inline void CloseRound(uint32_t* s) {
    constexpr size_t b1 = kTurned<kBase, 9>, b2 = kTurned<b1, 9>, b3 = kTurned<b2, 9>, b4 = kTurned<b3, 8>;
    static_assert(b4 == (kBase + 1) % kColumns);
    SpreadFirst<kBase>(s, kSpread[0]);
    Smix<b1>(s);
    SpreadFirst<b1>(s, kSpread[1]);
    Smix<b2>(s);
    SpreadFirst<b2>(s, kSpread[2]);
    Smix<b3>(s);
    SpreadFirst<b3>(s, kSpread[3]);
    Smix<b4>(s);
}

// The final transformation; leaves the state with rotation kFinalBase.
constexpr size_t kFinalBase = (kColumns * 3 - 3 * kFinalMixRounds) % kColumns;  // after 32 turns by 3

void FinalTransform(uint32_t* s, size_t base) {
    std::rotate(s, s + base, s + kColumns);  // rotation 0
    static_assert(kFinalMixRounds == 12 + 12 + 8 && kColumns == 12 * 3);
    for (int i = 0; i < 2; ++i) MixSteps<0, 12>(s);  // twelve steps turn a whole circle
    MixSteps<0, 8>(s);
    for (int i = 0; i < kFinalRounds; ++i) {
        CloseRound<kFinalBase>(s);
        std::rotate(s, s + 1, s + kColumns);  // back to kFinalBase
    }
    SpreadFirst<kFinalBase>(s, kSpread[0]);
}

inline uint32_t LoadBig32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 |
           static_cast<uint32_t>(p[3]);
}

inline void StoreBig32(uint32_t v, uint8_t* p) {
    for (int i = 3; i >= 0; --i, v >>= 8) p[i] = static_cast<uint8_t>(v);
}

void InitState(uint32_t* state) {
    std::memset(state, 0, kIvAt * sizeof(uint32_t));
    std::memcpy(state + kIvAt, kIv, sizeof(kIv));
}

// Absorbs the 64-bit bit length, high word first, then runs the final transformation and writes out.
void Finish(Absorber& a, uint64_t size, uint8_t* digest) {
    const uint64_t bits = size * 8;
    a.Absorb(static_cast<uint32_t>(bits >> 32));
    a.Absorb(static_cast<uint32_t>(bits));
    FinalTransform(a.s, a.base);
    for (size_t i = 0; i < std::size(kOutput); ++i) StoreBig32(a.s[At<kFinalBase>(kOutput[i])], digest + 4 * i);
}

}  // namespace

void Fugue512::Init() {
    InitState(state_);
    base_ = 0;
    partial_size_ = 0;
    size_ = 0;
}

void Fugue512::Update(const uint8_t* data, size_t size) {
    if (size == 0) return;
    size_ += size;
    Absorber a{state_, base_};
    if (partial_size_ > 0) {
        const size_t take = std::min(size, kWordSize - partial_size_);
        std::memcpy(partial_ + partial_size_, data, take);
        partial_size_ += take;
        data += take;
        size -= take;
        if (partial_size_ < kWordSize) return;
        a.Absorb(LoadBig32(partial_));
        partial_size_ = 0;
    }
    for (; size >= kWordSize; data += kWordSize, size -= kWordSize) a.Absorb(LoadBig32(data));
    if (size > 0) {
        std::memcpy(partial_, data, size);
        partial_size_ = size;
    }
    base_ = a.base;
}

void Fugue512::Final(uint8_t* digest) {
    Absorber a{state_, base_};
    // A short last word is filled with zero bytes; the bit length marks where the message ended.
    if (partial_size_ > 0) {
        std::memset(partial_ + partial_size_, 0, kWordSize - partial_size_);
        a.Absorb(LoadBig32(partial_));
    }
    Finish(a, size_, digest);
}

void Fugue512Digest(const uint8_t* data, size_t size, uint8_t* digest) {
    if (size % kWordSize != 0) {
        Fugue512 hash;
        hash.Update(data, size);
        hash.Final(digest);
        return;
    }
    // Whole words need no buffering (this covers the 32-byte values of the vexlo core).
    uint32_t state[kColumns];
    InitState(state);
    Absorber a{state, 0};
    for (size_t at = 0; at < size; at += kWordSize) a.Absorb(LoadBig32(data + at));
    Finish(a, size, digest);
}

}  // namespace tevrin::vexlo
