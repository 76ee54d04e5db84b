#include "vexlo/hashes/simd512.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <iterator>
#include <type_traits>
#include <utility>

#include "vexlo/hashes/block_feed.hpp"
#include "vexlo/hashes/bytes_order.hpp"
#include "vexlo/hashes/simd512_shared.hpp"

namespace tevrin::vexlo {
namespace {

constexpr const uint32_t (&kIv)[32] = kSimdIv;

// The message expansion evaluates the block, read as a polynomial over Z/257, at the 256 powers of 41.
constexpr int32_t kModulus = kSimdModulus;
constexpr int32_t kRoot = kSimdRoot;
constexpr size_t kPoints = 256;  // evaluation points
constexpr size_t kSide = 16;     // the transform runs as 16 x 16: kRoot^16 = 2, so inner twiddles are shifts
constexpr int32_t kHalfModulus = 128;
constexpr int32_t kEarlyFactor = kSimdEarlyFactor;
constexpr int32_t kLateFactor = kSimdLateFactor;
constexpr size_t kMessageSteps = 32;
constexpr uint32_t kBitsPerBlock = 1024;
constexpr uint32_t kBitsPerByte = 8;
constexpr size_t kValueSize = 32;  // bytes: what the vexlo core hashes

constexpr std::array<int32_t, kPoints> MakePowers() {
    std::array<int32_t, kPoints> powers{};
    int32_t p = 1;
    for (auto& x : powers) {
        x = p;
        p = p * kRoot % kModulus;
    }
    return powers;
}
constexpr auto kPow = MakePowers();
static_assert(kPow[16] == 2 && kPow[128] == kModulus - 1 && kPow[255] * kRoot % kModulus == 1);

// Every block's polynomial carries an extra X^255, the length block's also X^253; their values at the
// points are added after the transform.
struct Offsets {
    int32_t normal[kPoints];
    int32_t last[kPoints];
};
constexpr Offsets kOffsets = [] {
    Offsets o{};
    for (size_t i = 0; i < kPoints; ++i) {
        o.normal[i] = kPow[255 * i % kPoints];
        o.last[i] = (kPow[255 * i % kPoints] + kPow[253 * i % kPoints]) % kModulus;
    }
    return o;
}();

// kTwist[c][b] = 41^(b c), between the two passes of 16-point transforms.
constexpr auto kTwist = [] {
    std::array<std::array<int32_t, kSide>, kSide> t{};
    for (size_t c = 0; c < kSide; ++c)
        for (size_t b = 0; b < kSide; ++b) t[c][b] = kPow[b * c];
    return t;
}();

constexpr uint8_t kReverse4[kSide] = {0, 8, 4, 12, 2, 10, 6, 14, 1, 9, 5, 13, 3, 11, 7, 15};

constexpr const uint8_t (&kGroupsEarly)[16] = kSimdGroupsEarly;
constexpr const uint8_t (&kGroupsEven)[8] = kSimdGroupsEven;
constexpr const uint8_t (&kGroupsOdd)[8] = kSimdGroupsOdd;

constexpr const int (&kRotations)[4][4] = kSimdRotations;
constexpr const size_t (&kPartners)[7] = kSimdPartners;

// Calls f with std::integral_constant<size_t, K> for K = 0, 1, ..., so that indices are compile-time
// constants (the rows of the transform).
template <typename F, size_t... K>
constexpr void Unroll(F&& f, std::index_sequence<K...>) {
    (f(std::integral_constant<size_t, K>{}), ...);
}

// Congruent modulo 257 (256 = -1) and much smaller: from |x| <= M into [-M/256, 256 + M/256].
constexpr int32_t Fold(int32_t x) { return (x & 0xff) - (x >> 8); }

using Matrix = int32_t[kSide][kSide];

// Decimation-in-frequency butterfly between rows U and V, twiddle 2^Shift on the difference.
template <size_t U, size_t V, int Shift>
constexpr void Butterfly(Matrix& m) {
    for (size_t c = 0; c < kSide; ++c) {
        const int32_t x = m[U][c];
        const int32_t z = m[V][c];
        m[U][c] = x + z;
        if constexpr (Shift == 0) {
            m[V][c] = x - z;
        } else {
            m[V][c] = Fold((x - z) << Shift);
        }
    }
}

template <size_t Half>
constexpr void TransformLevel(Matrix& m) {
    Unroll(
        [&](auto k) {
            constexpr size_t n = decltype(k)::value;
            constexpr size_t t = n % Half;
            constexpr size_t g = n / Half * 2 * Half;
            Butterfly<g + t, g + t + Half, static_cast<int>(t * 8 / Half)>(m);
        },
        std::make_index_sequence<kSide / 2>{});
}

// The first level when rows 8..15 are zero: row t stays, row t + 8 becomes row t times 2^t.
constexpr void TransformLevelUpperZero(Matrix& m) {
    Unroll(
        [&](auto k) {
            constexpr size_t t = decltype(k)::value;
            for (size_t c = 0; c < kSide; ++c) m[t + 8][c] = t == 0 ? m[0][c] : Fold(m[t][c] << t);
        },
        std::make_index_sequence<kSide / 2>{});
}

// 16-point transforms with root 2 over the row index, each column on its own: rows in natural order,
// results in bit-reversed row order. Only shifted differences are folded, so each level turns a bound
// L >= 256 on the values into 2 L.
constexpr void Transform16(Matrix& m) {
    TransformLevel<8>(m);
    TransformLevel<4>(m);
    TransformLevel<2>(m);
    TransformLevel<1>(m);
}

// The same for input rows 8..15 all zero.
constexpr void Transform16UpperZero(Matrix& m) {
    TransformLevelUpperZero(m);  // within [-127, 255]
    TransformLevel<4>(m);
    TransformLevel<2>(m);
    TransformLevel<1>(m);  // |value| <= 8 * 256
}

// The 8 words of each of the 32 message steps.
using Expanded = Simd512Words;

// Which message step takes the words that pair values within group g = i / 16 (early), or group g with
// group g + 8 (even and odd neighbours).
struct StepsOfGroup {
    uint8_t early[kSide];
    uint8_t even[kSide / 2];
    uint8_t odd[kSide / 2];
};
constexpr StepsOfGroup kStepsOfGroup = [] {
    StepsOfGroup s{};
    for (size_t i = 0; i < kSide; ++i) s.early[kGroupsEarly[i]] = static_cast<uint8_t>(i);
    for (size_t i = 0; i < kSide / 2; ++i) {
        s.even[kGroupsEven[i]] = static_cast<uint8_t>(16 + i);
        s.odd[kGroupsOdd[i]] = static_cast<uint8_t>(24 + i);
    }
    return s;
}();

// In the second pass column c sits at lane c / 2 + 8 (c % 2): even columns first, then odd ones, so that
// the words pack lanes k and k + 8 of a row, or lane k of rows g and g + 8.
constexpr size_t Lane(size_t c) { return c / 2 + kSide / 2 * (c % 2); }

// The offsets in the layout of the second pass: row d, lane Lane(c) for point c + 16 d.
struct LaneOffsets {
    int32_t normal[kSide][kSide];
    int32_t last[kSide][kSide];
};
constexpr LaneOffsets kLaneOffsets = [] {
    LaneOffsets o{};
    for (size_t d = 0; d < kSide; ++d)
        for (size_t c = 0; c < kSide; ++c) {
            o.normal[d][Lane(c)] = kOffsets.normal[kSide * d + c];
            o.last[d][Lane(c)] = kOffsets.last[kSide * d + c];
        }
    return o;
}();

constexpr uint32_t Pack(uint16_t low, uint16_t high) { return uint32_t{low} | uint32_t{high} << 16; }

// From the transform after its first pass (row reverse(c), column b: sum_a x[16 a + b] 2^(a c), within
// +-4096): with i = c + 16 d the value at 41^i is sum_b 2^(b d) 41^(b c) (first pass)[c][b]. Writes the
// step words: y[i] centred in -128..128, lifted by 185 or 233, packed in pairs.
constexpr void FinishExpansion(const Matrix& m, bool last, Expanded& w) {
    Matrix t;
    for (size_t c = 0; c < kSide; ++c) {
        int32_t row[kSide];
        for (size_t b = 0; b < kSide; ++b) row[b] = Fold(Fold(m[kReverse4[c]][b] * kTwist[c][b]));
        for (size_t b = 0; b < kSide; ++b) t[b][Lane(c)] = row[b];  // within [-17, 273]
    }
    Transform16(t);  // row reverse(d); |value| <= 16 * 273
    const auto& offsets = last ? kLaneOffsets.last : kLaneOffsets.normal;
    int16_t y[kSide][kSide];
    for (size_t d = 0; d < kSide; ++d) {
        for (size_t l = 0; l < kSide; ++l) {
            const int32_t v = Fold(t[kReverse4[d]][l] + offsets[d][l]);  // within [-18, 275]
            y[d][l] = static_cast<int16_t>(v > kHalfModulus ? v - kModulus : v);
        }
    }
    // Only the low 16 bits of the products count.
    uint16_t early[kSide][kSide];
    uint16_t late[kSide][kSide];
    for (size_t d = 0; d < kSide; ++d) {
        for (size_t l = 0; l < kSide; ++l) {
            early[d][l] = static_cast<uint16_t>(static_cast<uint16_t>(y[d][l]) * kEarlyFactor);
            late[d][l] = static_cast<uint16_t>(static_cast<uint16_t>(y[d][l]) * kLateFactor);
        }
    }
    for (size_t g = 0; g < kSide; ++g) {
        uint32_t* words = w[kStepsOfGroup.early[g]];
        for (size_t k = 0; k < 8; ++k) words[k] = Pack(early[g][k], early[g][k + 8]);
    }
    for (size_t g = 0; g < kSide / 2; ++g) {
        uint32_t* even = w[kStepsOfGroup.even[g]];
        uint32_t* odd = w[kStepsOfGroup.odd[g]];
        for (size_t k = 0; k < 8; ++k) {
            even[k] = Pack(late[g][k], late[g + 8][k]);
            odd[k] = Pack(late[g][k + 8], late[g + 8][k + 8]);
        }
    }
}

// Bytes 16 a + b of a block sit at row a, column b; the transform runs first over a, then over b.
constexpr void Expand(const uint8_t* block, bool last, Expanded& w) {
    Matrix m;
    for (size_t a = 0; a < kSide / 2; ++a)
        for (size_t b = 0; b < kSide; ++b) m[a][b] = block[kSide * a + b];
    Transform16UpperZero(m);
    FinishExpansion(m, last, w);
}

// First pass for a block of which only bytes 0..31 may be non-zero: sum_a x[16 a + b] 2^(a c) with
// a = 0, 1, and 2^c = -2^(c - 8) from c = 8 on.
template <size_t... C>
inline void FirstPassOfValue(const int32_t (&low)[kSide], const int32_t (&high)[kSide], Matrix& m,
                             std::index_sequence<C...>) {
    ((std::transform(low, low + kSide, high, m[kReverse4[C]],
                     [](int32_t x, int32_t z) {
                         const int32_t shifted = Fold(z << (C % 8));  // within [-127, 255]
                         return C < 8 ? x + shifted : x - shifted;
                     })),
     ...);
}

// Expand for a block that holds a 32-byte value and zeros.
void ExpandValue(const uint8_t* block, Expanded& w) {
    int32_t low[kSide];
    int32_t high[kSide];
    for (size_t b = 0; b < kSide; ++b) {
        low[b] = block[b];
        high[b] = block[kSide + b];
    }
    Matrix m;
    FirstPassOfValue(low, high, m, std::make_index_sequence<kSide>{});
    FinishExpansion(m, false, w);
}

inline uint32_t Choose(uint32_t x, uint32_t y, uint32_t z) { return ((y ^ z) & x) ^ z; }
inline uint32_t Majority(uint32_t x, uint32_t y, uint32_t z) { return (x & y) | ((x | y) & z); }

using State = uint32_t[4][8];

// The first four steps of each round of eight choose, the last four take the majority.
template <bool UseChoose>
inline uint32_t Mix(uint32_t x, uint32_t y, uint32_t z) {
    return UseChoose ? Choose(x, y, z) : Majority(x, y, z);
}

// Step S on the 4 x 8 state. Instead of moving the rows, their roles rotate by one per step: A, B, C, D
// of step S are rows (4 - S) % 4, (5 - S) % 4, (6 - S) % 4, (7 - S) % 4, so after 36 steps they are back.
template <size_t S, size_t... J>
inline void Step(State& st, const uint32_t* w, std::index_sequence<J...>) {
    constexpr size_t q = S / 8 < 3 ? S / 8 : 3;
    constexpr size_t t = S % 8;
    constexpr int r = kRotations[q][t % 4];
    constexpr int u = kRotations[q][(t + 1) % 4];
    constexpr size_t e = kPartners[S % 7];
    uint32_t* a = st[(4 - S % 4) % 4];
    const uint32_t* b = st[(5 - S % 4) % 4];
    const uint32_t* c = st[(6 - S % 4) % 4];
    uint32_t* d = st[(7 - S % 4) % 4];
    // Written as fixed loops that the compiler unrolls whole, which keeps the columns in registers.
    uint32_t rotated[8];
#pragma GCC unroll 8
    for (size_t j = 0; j < 8; ++j) rotated[j] = std::rotl(a[j], r);
    uint32_t partner[8];
    ((partner[J] = rotated[J ^ e]), ...);
#pragma GCC unroll 8
    for (size_t j = 0; j < 8; ++j) {
        d[j] = std::rotl(d[j] + w[j] + Mix<(t < 4)>(a[j], b[j], c[j]), u) + partner[j];  // the new A
    }
#pragma GCC unroll 8
    for (size_t j = 0; j < 8; ++j) a[j] = rotated[j];  // the new B
}

template <size_t S>
inline void Step(State& st, const uint32_t* w) {
    Step<S>(st, w, std::make_index_sequence<8>{});
}

template <size_t... S>
inline void MessageSteps(State& st, const Expanded& w, std::index_sequence<S...>) {
    (Step<S>(st, w[S]), ...);
}

// One compression; w is the block's expanded message.
void Compress(uint32_t (&h)[32], const uint8_t* block, const Expanded& w) {
    State old;
    State st;
    for (size_t i = 0; i < 32; ++i) {
        old[i / 8][i % 8] = h[i];
        st[i / 8][i % 8] = h[i] ^ LoadLe32(block + 4 * i);
    }
    MessageSteps(st, w, std::make_index_sequence<kMessageSteps>{});
    // The feed-forward: four more steps that take the old chaining value, one row each.
    Step<32>(st, old[0]);
    Step<33>(st, old[1]);
    Step<34>(st, old[2]);
    Step<35>(st, old[3]);
    for (size_t i = 0; i < 32; ++i) h[i] = st[i / 8][i % 8];
}

void Compress(uint32_t (&h)[32], const uint8_t* block, bool last) {
    Expanded w;
    Expand(block, last, w);
    Compress(h, block, w);
}

// The length block: the bit length little-endian in its first 8 bytes, the rest zero. Its upper word takes
// bits 12..21 of the block count where a true bit length would take bits 22..31, as this function has
// always been computed; the two agree below 4096 blocks (512 KiB).
constexpr void LengthBlock(uint64_t blocks, size_t tail, uint8_t (&block)[Simd512::kBlockSize]) {
    const uint32_t blocks_low = static_cast<uint32_t>(blocks);
    const uint32_t blocks_high = static_cast<uint32_t>(blocks >> 32);
    const uint32_t bits_low = blocks_low * kBitsPerBlock;
    std::fill(std::begin(block), std::end(block), 0);
    StoreLe32(block, bits_low + static_cast<uint32_t>(tail) * kBitsPerByte);
    StoreLe32(block + 4, blocks_high * kBitsPerBlock + (bits_low >> 22));
}

// What follows a 32-byte value, with its expansion made at compile time.
using ValueLength = Simd512ValueLength;
constexpr ValueLength kValueLength = [] {
    ValueLength v{};
    LengthBlock(0, kValueSize, v.block);
    Expand(v.block, true, v.words);
    return v;
}();

void Output(const uint32_t (&h)[32], uint8_t* digest) {
    for (size_t i = 0; i < kDigest512Size / 4; ++i) StoreLe32(digest + 4 * i, h[i]);
}

}  // namespace

void Simd512::Init() {
    std::copy(std::begin(kIv), std::end(kIv), state_);
    blocks_ = 0;
    buffered_ = 0;
}

void Simd512::Update(const uint8_t* data, size_t size) {
    FeedBlocks(buffer_, buffered_, data, size, [this](const uint8_t* block) {
        Compress(state_, block, false);
        ++blocks_;
    });
}

void Simd512::Final(uint8_t* digest) {
    // A partial block is zero-filled; the length always gets a block of its own.
    if (buffered_ > 0) {
        std::memset(buffer_ + buffered_, 0, kBlockSize - buffered_);
        Compress(state_, buffer_, false);
    }
    uint8_t length[kBlockSize];
    LengthBlock(blocks_, buffered_, length);
    Compress(state_, length, true);
    Output(state_, digest);
}

void Simd512Digest(const uint8_t* data, size_t size, uint8_t* digest) {
    if (size == kValueSize) {
        uint32_t h[32];
        std::copy(std::begin(kIv), std::end(kIv), h);
        uint8_t block[Simd512::kBlockSize] = {};
        std::memcpy(block, data, kValueSize);
        Expanded w;
        ExpandValue(block, w);
        Compress(h, block, w);
        Compress(h, kValueLength.block, kValueLength.words);
        Output(h, digest);
        return;
    }
    StreamedDigest<Simd512>(data, size, digest);
}

void Simd512ExpandBlock(const uint8_t* block, bool last, Simd512Words& words) { Expand(block, last, words); }

void Simd512LengthBlock(uint64_t blocks, size_t tail, uint8_t (&block)[kSimdBlockSize]) {
    LengthBlock(blocks, tail, block);
}

const Simd512ValueLength& Simd512ValueLengthBlock() { return kValueLength; }

}  // namespace tevrin::vexlo
