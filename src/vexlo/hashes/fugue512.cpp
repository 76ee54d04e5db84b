#include "vexlo/hashes/fugue512.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <iterator>

#include "vexlo/hashes/aes_round.hpp"
#include "vexlo/hashes/block_feed.hpp"
#include "vexlo/hashes/bytes_order.hpp"
#include "vexlo/hashes/fugue512_shared.hpp"

namespace tevrin::vexlo {
namespace {

constexpr size_t kColumns = Fugue512::kColumns;
constexpr size_t kWordSize = Fugue512::kWordSize;
constexpr size_t kIvAt = kFugueIvAt;
constexpr int kFinalMixRounds = kFugueFinalMixRounds;
constexpr int kFinalRounds = kFugueFinalRounds;
static_assert(kColumns == kFugueColumns);

constexpr const uint32_t (&kIv)[kColumns - kIvAt] = kFugueIv;

// Columns written out as the digest, in order.
constexpr size_t kOutput[kDigest512Size / 4] = {1, 2, 3, 4, 9, 10, 11, 12, 18, 19, 20, 21, 27, 28, 29, 30};

// SMIX (S-box, mix by the 1 4 7 1 circulant, row correction, row r turned left by r) is linear after
// its S-box. kSpreadTables[h][e][x] is what S(x) at row e of input column 0 adds to output columns
// 2h (high half) and 2h + 1 (low half). The same byte at row e + j of column j adds the same with
// every output column turned right by 8j: moving the input one step down the diagonal moves every
// output row one down. So four lookups per input column and one turn give the whole SMIX, with no
// byte shuffling.
using Spread = std::array<std::array<uint64_t, 256>, 4>;

constexpr const uint8_t (&kMix)[4] = kFugueMix;

constexpr uint8_t MixAt(int row, int col) { return kMix[(col - row + 4) % 4]; }

constexpr std::array<Spread, 2> MakeSpread() {
    std::array<Spread, 2> spread{};
    for (int e = 0; e < 4; ++e) {
        for (int x = 0; x < 256; ++x) {
            const uint8_t y = kAesSbox[x];
            uint32_t out[4] = {};
            // Column mix, then row r turns left by r: u[r][0] lands in column -r.
            for (int r = 0; r < 4; ++r) out[(4 - r) % 4] ^= uint32_t{AesMul(y, MixAt(r, e))} << (24 - 8 * r);
            // Row correction of row e: every column c of row e, from u[e][e + c].
            if (e != 0) {
                for (int c = 0; c < 4; ++c)
                    out[c] ^= uint32_t{AesMul(y, MixAt((e + c) % 4, e))} << (24 - 8 * e);
            }
            spread[0][e][x] = uint64_t{out[0]} << 32 | out[1];
            spread[1][e][x] = uint64_t{out[2]} << 32 | out[3];
        }
    }
    return spread;
}

constexpr std::array<Spread, 2> kSpreadTables = MakeSpread();

// Column i of a state whose rotation is kBase lives at s[At<kBase>(i)]. Turning right by n columns
// lowers the rotation by n, so each step is compiled for its own rotation and moves no data.
template <size_t kBase>
constexpr size_t At(size_t i) {
    return (kBase + i) % kColumns;
}

template <size_t kBase, size_t kTurn>
constexpr size_t kTurned = (kBase + kColumns - kTurn) % kColumns;

// Row r of a column (row 0 in the high byte).
template <int kRow>
inline unsigned RowOf(uint32_t column) {
    return (column >> (24 - 8 * kRow)) & 0xff;
}

// SMIX on columns 0..3, summed input column by input column from the spread tables.
template <size_t kBase>
[[gnu::always_inline]] inline void Smix(uint32_t* s) {
    const Spread& left = kSpreadTables[0];
    const Spread& right = kSpreadTables[1];
    uint32_t& c0 = s[At<kBase>(0)];
    uint32_t& c1 = s[At<kBase>(1)];
    uint32_t& c2 = s[At<kBase>(2)];
    uint32_t& c3 = s[At<kBase>(3)];
    unsigned b0 = RowOf<0>(c0), b1 = RowOf<1>(c0), b2 = RowOf<2>(c0), b3 = RowOf<3>(c0);
    uint64_t l = left[0][b0] ^ left[1][b1] ^ left[2][b2] ^ left[3][b3];
    uint64_t r = right[0][b0] ^ right[1][b1] ^ right[2][b2] ^ right[3][b3];
    uint32_t o0 = static_cast<uint32_t>(l >> 32), o1 = static_cast<uint32_t>(l);
    uint32_t o2 = static_cast<uint32_t>(r >> 32), o3 = static_cast<uint32_t>(r);
    b0 = RowOf<0>(c1), b1 = RowOf<1>(c1), b2 = RowOf<2>(c1), b3 = RowOf<3>(c1);
    l = left[3][b0] ^ left[0][b1] ^ left[1][b2] ^ left[2][b3];
    r = right[3][b0] ^ right[0][b1] ^ right[1][b2] ^ right[2][b3];
    o0 ^= std::rotr(static_cast<uint32_t>(l >> 32), 8), o1 ^= std::rotr(static_cast<uint32_t>(l), 8);
    o2 ^= std::rotr(static_cast<uint32_t>(r >> 32), 8), o3 ^= std::rotr(static_cast<uint32_t>(r), 8);
    b0 = RowOf<0>(c2), b1 = RowOf<1>(c2), b2 = RowOf<2>(c2), b3 = RowOf<3>(c2);
    l = left[2][b0] ^ left[3][b1] ^ left[0][b2] ^ left[1][b3];
    r = right[2][b0] ^ right[3][b1] ^ right[0][b2] ^ right[1][b3];
    o0 ^= std::rotr(static_cast<uint32_t>(l >> 32), 16), o1 ^= std::rotr(static_cast<uint32_t>(l), 16);
    o2 ^= std::rotr(static_cast<uint32_t>(r >> 32), 16), o3 ^= std::rotr(static_cast<uint32_t>(r), 16);
    b0 = RowOf<0>(c3), b1 = RowOf<1>(c3), b2 = RowOf<2>(c3), b3 = RowOf<3>(c3);
    l = left[1][b0] ^ left[2][b1] ^ left[3][b2] ^ left[0][b3];
    r = right[1][b0] ^ right[2][b1] ^ right[3][b2] ^ right[0][b3];
    o0 ^= std::rotr(static_cast<uint32_t>(l >> 32), 24), o1 ^= std::rotr(static_cast<uint32_t>(l), 24);
    o2 ^= std::rotr(static_cast<uint32_t>(r >> 32), 24), o3 ^= std::rotr(static_cast<uint32_t>(r), 24);
    c0 = o0, c1 = o1, c2 = o2, c3 = o3;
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
    s[At<kBase>(1)] ^= s[At<kBase>(24)], s[At<kBase>(4)] ^= s[At<kBase>(27)],
        s[At<kBase>(7)] ^= s[At<kBase>(30)];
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

constexpr size_t kSpread[4][4] = {{4, 9, 18, 27}, {4, 10, 18, 27}, {4, 10, 19, 27}, {4, 10, 19, 28}};

// XORs column 0 into the four columns of kSpread[kStep].
template <size_t kBase, int kStep>
inline void SpreadFirst(uint32_t* s) {
    const uint32_t first = s[At<kBase>(0)];
    s[At<kBase>(kSpread[kStep][0])] ^= first, s[At<kBase>(kSpread[kStep][1])] ^= first;
    s[At<kBase>(kSpread[kStep][2])] ^= first, s[At<kBase>(kSpread[kStep][3])] ^= first;
}

// One closing round: four steps, each spreading column 0 into four columns, turning by 9, 9, 9, then 8,
// and mixing. The rotation rises by one per round.
template <size_t kBase>
inline void CloseRound(uint32_t* s) {
    constexpr size_t b1 = kTurned<kBase, 9>, b2 = kTurned<b1, 9>, b3 = kTurned<b2, 9>, b4 = kTurned<b3, 8>;
    static_assert(b4 == (kBase + 1) % kColumns);
    SpreadFirst<kBase, 0>(s);
    Smix<b1>(s);
    SpreadFirst<b1, 1>(s);
    Smix<b2>(s);
    SpreadFirst<b2, 2>(s);
    Smix<b3>(s);
    SpreadFirst<b3, 3>(s);
    Smix<b4>(s);
}

// The final transformation; leaves the state with rotation kFinalBase.
constexpr size_t kFinalBase = (kColumns * 3 - 3 * kFinalMixRounds) % kColumns;  // after 32 turns by 3

void FinalTransform(uint32_t* s, size_t base) {
    uint32_t turned[kColumns];  // the state with rotation 0
    std::memcpy(turned, s + base, (kColumns - base) * sizeof(uint32_t));
    std::memcpy(turned + kColumns - base, s, base * sizeof(uint32_t));
    std::memcpy(s, turned, sizeof(turned));
    static_assert(kFinalMixRounds == 12 + 12 + 8 && kColumns == 12 * 3);
    for (int i = 0; i < 2; ++i) MixSteps<0, 12>(s);  // twelve steps turn a whole circle
    MixSteps<0, 8>(s);
    for (int i = 0; i < kFinalRounds; ++i) {
        CloseRound<kFinalBase>(s);
        // Back to kFinalBase: shift every column down one place.
        const uint32_t wrapped = s[0];
        std::memmove(s, s + 1, (kColumns - 1) * sizeof(uint32_t));
        s[kColumns - 1] = wrapped;
    }
    SpreadFirst<kFinalBase, 0>(s);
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
    for (size_t i = 0; i < std::size(kOutput); ++i)
        StoreBe32(digest + 4 * i, a.s[At<kFinalBase>(kOutput[i])]);
}

}  // namespace

void Fugue512::Init() {
    InitState(state_);
    base_ = 0;
    partial_size_ = 0;
    size_ = 0;
}

void Fugue512::Update(const uint8_t* data, size_t size) {
    size_ += size;
    Absorber a{state_, base_};
    FeedBlocks(partial_, partial_size_, data, size, [&a](const uint8_t* word) { a.Absorb(LoadBe32(word)); });
    base_ = a.base;
}

void Fugue512::Final(uint8_t* digest) {
    Absorber a{state_, base_};
    // A short last word is filled with zero bytes; the bit length marks where the message ended.
    if (partial_size_ > 0) {
        std::memset(partial_ + partial_size_, 0, kWordSize - partial_size_);
        a.Absorb(LoadBe32(partial_));
    }
    Finish(a, size_, digest);
}

void Fugue512Digest(const uint8_t* data, size_t size, uint8_t* digest) {
    if (size % kWordSize != 0) {
        StreamedDigest<Fugue512>(data, size, digest);
        return;
    }
    // Whole words need no buffering (this covers the 32-byte values of the vexlo core).
    uint32_t state[kColumns];
    InitState(state);
    Absorber a{state, 0};
    for (size_t at = 0; at < size; at += kWordSize) a.Absorb(LoadBe32(data + at));
    Finish(a, size, digest);
}

}  // namespace tevrin::vexlo
