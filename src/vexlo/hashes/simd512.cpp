#include "vexlo/hashes/simd512.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <iterator>
#include <type_traits>
#include <utility>

namespace tevrin::vexlo {
namespace {

constexpr uint32_t kIv[32] = {
    0x0ba16b95, 0x72f999ad, 0x9fecc2ae, 0xba3264fc, 0x5e894929, 0x8e9f30e5, 0x2f1daa37, 0xf0f2c558,
    0xac506643, 0xa90635a5, 0xe25b878b, 0xaab7878f, 0x88817f7a, 0x0a02892b, 0x559a7550, 0x598f657e,
    0x7eef60a1, 0x6b70e3e8, 0x9c1714d1, 0xb958e2a8, 0xab02675e, 0xed1c014f, 0xcd8d65bb, 0xfdb7a257,
    0x09254899, 0xd699c7bc, 0x9019b6dc, 0x2b9022e4, 0x8fa14956, 0x21bf9bd3, 0xb94d0943, 0x6ffddc22,
};

// The message expansion evaluates the block, read as a polynomial over Z/257, at the 256 powers of 41.
constexpr int32_t kModulus = 257;
constexpr int32_t kRoot = 41;      // of multiplicative order 256 modulo 257
constexpr size_t kPoints = 256;    // evaluation points
constexpr size_t kSide = 16;       // the transform runs as 16 x 16: kRoot^16 = 2, so inner twiddles are shifts
constexpr int32_t kHalfModulus = 128;
constexpr int32_t kEarlyFactor = 185;  // lifts the values of message steps 0..15
constexpr int32_t kLateFactor = 233;   // lifts the values of message steps 16..31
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

// Index bases of the expanded words: word k of message step s packs y[kLow[s] + 2k] (bits 0..15) with
// y[kHigh[s] + 2k] (bits 16..31).
struct Selection {
    uint16_t low[kMessageSteps];
    uint16_t high[kMessageSteps];
};
constexpr Selection kSelection = [] {
    constexpr uint16_t kGroupsEarly[16] = {4, 6, 0, 2, 7, 5, 3, 1, 15, 11, 12, 8, 9, 13, 10, 14};
    constexpr uint16_t kGroupsEven[8] = {1, 2, 7, 4, 6, 5, 0, 3};
    constexpr uint16_t kGroupsOdd[8] = {6, 0, 1, 7, 3, 5, 4, 2};
    Selection s{};
    for (size_t i = 0; i < 16; ++i) {
        s.low[i] = 16 * kGroupsEarly[i];
        s.high[i] = 16 * kGroupsEarly[i] + 1;
    }
    for (size_t i = 0; i < 8; ++i) {
        s.low[16 + i] = 16 * kGroupsEven[i];
        s.high[16 + i] = 16 * kGroupsEven[i] + 128;
        s.low[24 + i] = 16 * kGroupsOdd[i] + 1;
        s.high[24 + i] = 16 * kGroupsOdd[i] + 129;
    }
    return s;
}();

constexpr int kRotations[4][4] = {{3, 23, 17, 27}, {28, 19, 22, 7}, {29, 9, 15, 5}, {4, 13, 10, 25}};
constexpr size_t kPartners[7] = {1, 6, 2, 3, 5, 7, 4};

uint32_t Load32(const uint8_t* p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

void Store32(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}

// Calls f with std::integral_constant<size_t, K> for K = 0, 1, ..., so that indices are compile-time
// constants (rows of the transform, roles and rotations of the steps).
template <typename F, size_t... K>
inline void Unroll(F&& f, std::index_sequence<K...>) {
    (f(std::integral_constant<size_t, K>{}), ...);
}

// Congruent modulo 257 (256 = -1) and much smaller: from |x| <= M into [-M/256 - 1, 255 + M/256].
constexpr int32_t Fold(int32_t x) { return (x & 0xff) - (x >> 8); }

using Matrix = int32_t[kSide][kSide];

// Decimation-in-frequency butterfly between rows U and V, twiddle 2^Shift on the difference.
template <size_t U, size_t V, int Shift>
inline void Butterfly(Matrix& m) {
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
inline void TransformLevel(Matrix& m) {
    Unroll(
        [&](auto k) {
            constexpr size_t n = decltype(k)::value;
            constexpr size_t t = n % Half;
            constexpr size_t g = n / Half * 2 * Half;
            Butterfly<g + t, g + t + Half, static_cast<int>(t * 8 / Half)>(m);
        },
        std::make_index_sequence<kSide / 2>{});
}

// 16-point transform with root 2 over the row index, each column on its own: rows in natural order,
// results in bit-reversed row order. Only shifted differences are folded, so a bound L >= 255 on the
// input becomes 16 L on the output.
inline void Transform16(Matrix& m) {
    TransformLevel<8>(m);
    TransformLevel<4>(m);
    TransformLevel<2>(m);
    TransformLevel<1>(m);
}

// The expanded message, lifted: low 16 bits of y[i] * 185 and y[i] * 233, y[i] the value at 41^i
// centred in -128..128.
struct Lifted {
    uint16_t early[kPoints];
    uint16_t late[kPoints];
};

// With i = c + 16 d and j = 16 a + b: value[i] = sum_b 2^(b d) 41^(b c) sum_a x[j] 2^(a c).
void Expand(const uint8_t* block, bool last, Lifted& out) {
    Matrix m;
    for (size_t a = 0; a < kSide; ++a)
        for (size_t b = 0; b < kSide; ++b) m[a][b] = a < kSide / 2 ? block[kSide * a + b] : 0;
    Transform16(m);  // row reverse(c), column b; |value| <= 16 * 255
    Matrix t;
    for (size_t c = 0; c < kSide; ++c) {
        int32_t row[kSide];
        for (size_t b = 0; b < kSide; ++b) row[b] = Fold(Fold(m[kReverse4[c]][b] * kTwist[c][b]));
        for (size_t b = 0; b < kSide; ++b) t[b][c] = row[b];  // now within [-17, 271]
    }
    Transform16(t);  // row reverse(d), column c; |value| <= 16 * 271
    const int32_t* offsets = last ? kOffsets.last : kOffsets.normal;
    for (size_t d = 0; d < kSide; ++d) {
        for (size_t c = 0; c < kSide; ++c) {
            const size_t i = kSide * d + c;
            int32_t y = Fold(t[kReverse4[d]][c] + offsets[i]);  // within [-18, 272]
            if (y > kHalfModulus) y -= kModulus;
            out.early[i] = static_cast<uint16_t>(y * kEarlyFactor);
            out.late[i] = static_cast<uint16_t>(y * kLateFactor);
        }
    }
}

inline uint32_t Choose(uint32_t x, uint32_t y, uint32_t z) { return ((y ^ z) & x) ^ z; }
inline uint32_t Majority(uint32_t x, uint32_t y, uint32_t z) { return (x & y) | ((x | y) & z); }

using State = uint32_t[4][8];

// Step S on the 4 x 8 state. Instead of moving the rows, their roles rotate by one per step: A, B, C, D
// of step S are rows (4 - S) % 4, (5 - S) % 4, (6 - S) % 4, (7 - S) % 4, so after 36 steps they are back.
template <size_t S>
inline void Step(State& st, const uint32_t (&w)[8]) {
    constexpr size_t q = S / 8 < 3 ? S / 8 : 3;
    constexpr size_t t = S % 8;
    constexpr int r = kRotations[q][t % 4];
    constexpr int u = kRotations[q][(t + 1) % 4];
    constexpr size_t e = kPartners[S % 7];
    uint32_t* a = st[(4 - S % 4) % 4];
    const uint32_t* b = st[(5 - S % 4) % 4];
    const uint32_t* c = st[(6 - S % 4) % 4];
    uint32_t* d = st[(7 - S % 4) % 4];
    uint32_t rotated[8];
    for (size_t j = 0; j < 8; ++j) rotated[j] = std::rotl(a[j], r);
    for (size_t j = 0; j < 8; ++j) {
        const uint32_t f = t < 4 ? Choose(a[j], b[j], c[j]) : Majority(a[j], b[j], c[j]);
        d[j] = std::rotl(d[j] + w[j] + f, u) + rotated[j ^ e];  // the new A
    }
    for (size_t j = 0; j < 8; ++j) a[j] = rotated[j];  // the new B
}

template <size_t S>
inline void MessageStep(State& st, const Lifted& lifted) {
    const uint16_t* values = S < 16 ? lifted.early : lifted.late;
    constexpr size_t low = kSelection.low[S];
    constexpr size_t high = kSelection.high[S];
    uint32_t w[8];
    for (size_t k = 0; k < 8; ++k) w[k] = uint32_t{values[low + 2 * k]} | uint32_t{values[high + 2 * k]} << 16;
    Step<S>(st, w);
}

void Compress(uint32_t (&h)[32], const uint8_t* block, bool last) {
    Lifted lifted;
    Expand(block, last, lifted);
    State old;
    State st;
    for (size_t i = 0; i < 32; ++i) {
        old[i / 8][i % 8] = h[i];
        st[i / 8][i % 8] = h[i] ^ Load32(block + 4 * i);
    }
    Unroll([&](auto s) { MessageStep<decltype(s)::value>(st, lifted); },
           std::make_index_sequence<kMessageSteps>{});
    // The feed-forward: four more steps that take the old chaining value, one row each.
    Step<32>(st, old[0]);
    Step<33>(st, old[1]);
    Step<34>(st, old[2]);
    Step<35>(st, old[3]);
    for (size_t i = 0; i < 32; ++i) h[i] = st[i / 8][i % 8];
}

// The length block: the bit length little-endian in its first 8 bytes, the rest zero. Its upper word takes
// bits 12..21 of the block count where a true bit length would take bits 22..31, as this function has
// always been computed; the two agree below 4096 blocks (512 KiB).
void LengthBlock(uint64_t blocks, size_t tail, uint8_t (&block)[Simd512::kBlockSize]) {
    const uint32_t blocks_low = static_cast<uint32_t>(blocks);
    const uint32_t blocks_high = static_cast<uint32_t>(blocks >> 32);
    const uint32_t bits_low = blocks_low * kBitsPerBlock;
    std::memset(block, 0, sizeof block);
    Store32(block, bits_low + static_cast<uint32_t>(tail) * kBitsPerByte);
    Store32(block + 4, blocks_high * kBitsPerBlock + (bits_low >> 22));
}

void Output(const uint32_t (&h)[32], uint8_t* digest) {
    for (size_t i = 0; i < kDigest512Size / 4; ++i) Store32(digest + 4 * i, h[i]);
}

}  // namespace

void Simd512::Init() {
    std::copy(std::begin(kIv), std::end(kIv), state_);
    blocks_ = 0;
    buffered_ = 0;
}

void Simd512::Update(const uint8_t* data, size_t size) {
    if (size == 0) return;
    if (buffered_ > 0) {
        const size_t take = std::min(size, kBlockSize - buffered_);
        std::memcpy(buffer_ + buffered_, data, take);
        buffered_ += take;
        data += take;
        size -= take;
        if (buffered_ < kBlockSize) return;
        Compress(state_, buffer_, false);
        ++blocks_;
        buffered_ = 0;
    }
    for (; size >= kBlockSize; data += kBlockSize, size -= kBlockSize) {
        Compress(state_, data, false);
        ++blocks_;
    }
    std::memcpy(buffer_, data, size);
    buffered_ = size;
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
        Compress(h, block, false);
        LengthBlock(0, kValueSize, block);
        Compress(h, block, true);
        Output(h, digest);
        return;
    }
    Simd512 hash;
    hash.Update(data, size);
    hash.Final(digest);
}

}  // namespace tevrin::vexlo
