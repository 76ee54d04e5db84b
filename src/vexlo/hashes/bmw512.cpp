#include "vexlo/hashes/bmw512.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#include <type_traits>
#include <utility>

#include "vexlo/hashes/block_feed.hpp"
#include "vexlo/hashes/bytes_order.hpp"

namespace tevrin::vexlo {

namespace {

// Word i is the bytes 0x80+8i .. 0x87+8i read big-endian.
constexpr uint64_t kInitial[16] = {
    0x8081828384858687, 0x88898a8b8c8d8e8f, 0x9091929394959697, 0x98999a9b9c9d9e9f,
    0xa0a1a2a3a4a5a6a7, 0xa8a9aaabacadaeaf, 0xb0b1b2b3b4b5b6b7, 0xb8b9babbbcbdbebf,
    0xc0c1c2c3c4c5c6c7, 0xc8c9cacbcccdcecf, 0xd0d1d2d3d4d5d6d7, 0xd8d9dadbdcdddedf,
    0xe0e1e2e3e4e5e6e7, 0xe8e9eaebecedeeef, 0xf0f1f2f3f4f5f6f7, 0xf8f9fafbfcfdfeff,
};

// Chaining value of the closing compression, which takes the final chaining value as its message.
constexpr uint64_t kClosing[16] = {
    0xaaaaaaaaaaaaaaa0, 0xaaaaaaaaaaaaaaa1, 0xaaaaaaaaaaaaaaa2, 0xaaaaaaaaaaaaaaa3,
    0xaaaaaaaaaaaaaaa4, 0xaaaaaaaaaaaaaaa5, 0xaaaaaaaaaaaaaaa6, 0xaaaaaaaaaaaaaaa7,
    0xaaaaaaaaaaaaaaa8, 0xaaaaaaaaaaaaaaa9, 0xaaaaaaaaaaaaaaaa, 0xaaaaaaaaaaaaaaab,
    0xaaaaaaaaaaaaaaac, 0xaaaaaaaaaaaaaaad, 0xaaaaaaaaaaaaaaae, 0xaaaaaaaaaaaaaaaf,
};

constexpr size_t kLengthOffset = 120;  // bytes: the 64-bit bit count closes the last block

// Bit mixers, each an XOR of shifted copies of the word, with rotated copies added in the first
// four. SByIndex spreads S0 to S4 over the first 16 expanded words; S5 serves the later expansion
// alone.
inline uint64_t S0(uint64_t x) { return (x >> 1) ^ (x << 3) ^ std::rotl(x, 4) ^ std::rotl(x, 37); }
inline uint64_t S1(uint64_t x) { return (x >> 1) ^ (x << 2) ^ std::rotl(x, 13) ^ std::rotl(x, 43); }
inline uint64_t S2(uint64_t x) { return (x >> 2) ^ (x << 1) ^ std::rotl(x, 19) ^ std::rotl(x, 53); }
inline uint64_t S3(uint64_t x) { return (x >> 2) ^ (x << 2) ^ std::rotl(x, 28) ^ std::rotl(x, 59); }
inline uint64_t S4(uint64_t x) { return (x >> 1) ^ x; }
inline uint64_t S5(uint64_t x) { return (x >> 2) ^ x; }

// Calls f with std::integral_constant<size_t, First + K> for K = 0, 1, ..., so that every index and
// rotation below is a compile-time constant whatever the optimisation level.
template <size_t First, typename F, size_t... K>
inline void UnrollFrom(F&& f, std::index_sequence<K...>) {
    (f(std::integral_constant<size_t, First + K>{}), ...);
}

// Applies s0..s4 by position I mod 5.
template <size_t I>
inline uint64_t SByIndex(uint64_t x) {
    if constexpr (I % 5 == 0) return S0(x);
    if constexpr (I % 5 == 1) return S1(x);
    if constexpr (I % 5 == 2) return S2(x);
    if constexpr (I % 5 == 3) return S3(x);
    if constexpr (I % 5 == 4) return S4(x);
}

// The message-dependent term of expanded word I (16..31): message words rotated by their own
// index plus one, the constant I * 0x0555555555555555, then the chaining word.
template <size_t I>
inline uint64_t AddElement(const uint64_t* m, const uint64_t* h) {
    constexpr size_t j = I - 16;
    constexpr size_t a = j, b = (j + 3) % 16, c = (j + 10) % 16;
    return (std::rotl(m[a], a + 1) + std::rotl(m[b], b + 1) - std::rotl(m[c], c + 1) +
            I * 0x0555555555555555ULL) ^
           h[(j + 7) % 16];
}

// out = f(h, m); out must not alias h or m.
void Compress(const uint64_t* h, const uint64_t* m, uint64_t* out) {
    uint64_t t[16];
    for (size_t i = 0; i < 16; ++i) t[i] = m[i] ^ h[i];

    uint64_t w[16];
    w[0] = t[5] - t[7] + t[10] + t[13] + t[14];
    w[1] = t[6] - t[8] + t[11] + t[14] - t[15];
    w[2] = t[0] + t[7] + t[9] - t[12] + t[15];
    w[3] = t[0] - t[1] + t[8] - t[10] + t[13];
    w[4] = t[1] + t[2] + t[9] - t[11] - t[14];
    w[5] = t[3] - t[2] + t[10] - t[12] + t[15];
    w[6] = t[4] - t[0] - t[3] - t[11] + t[13];
    w[7] = t[1] - t[4] - t[5] - t[12] - t[14];
    w[8] = t[2] - t[5] - t[6] + t[13] - t[15];
    w[9] = t[0] - t[3] + t[6] - t[7] + t[14];
    w[10] = t[8] - t[1] - t[4] - t[7] + t[15];
    w[11] = t[8] - t[0] - t[2] - t[5] + t[9];
    w[12] = t[1] + t[3] - t[6] - t[9] + t[10];
    w[13] = t[2] + t[4] + t[7] + t[10] + t[11];
    w[14] = t[3] - t[5] + t[8] - t[11] - t[12];
    w[15] = t[12] - t[4] - t[6] - t[9] + t[13];

    uint64_t q[32];
    UnrollFrom<0>([&](auto i) { q[i] = SByIndex<i>(w[i]) + h[(i + 1) % 16]; }, std::make_index_sequence<16>{});

    UnrollFrom<16>(
        [&](auto i) {
            uint64_t sum = AddElement<i>(m, h);
            UnrollFrom<0>(
                [&](auto k4) {
                    constexpr size_t k = 4 * k4;
                    sum += S1(q[i - 16 + k]) + S2(q[i - 15 + k]) + S3(q[i - 14 + k]) + S0(q[i - 13 + k]);
                },
                std::make_index_sequence<4>{});
            q[i] = sum;
        },
        std::make_index_sequence<2>{});
    // The word before is added last: it is the one the previous step has only just made.
    UnrollFrom<18>(
        [&](auto i) {
            const uint64_t others = q[i - 16] + std::rotl(q[i - 15], 5) + q[i - 14] + std::rotl(q[i - 13], 11) +
                                    q[i - 12] + std::rotl(q[i - 11], 27) + q[i - 10] + std::rotl(q[i - 9], 32) +
                                    q[i - 8] + std::rotl(q[i - 7], 37) + q[i - 6] + std::rotl(q[i - 5], 43) +
                                    q[i - 4] + std::rotl(q[i - 3], 53) + AddElement<i>(m, h);
            q[i] = (others + S4(q[i - 2])) + S5(q[i - 1]);
        },
        std::make_index_sequence<14>{});

    uint64_t xl = q[16] ^ q[17] ^ q[18] ^ q[19] ^ q[20] ^ q[21] ^ q[22] ^ q[23];
    uint64_t xh = xl ^ q[24] ^ q[25] ^ q[26] ^ q[27] ^ q[28] ^ q[29] ^ q[30] ^ q[31];

    out[0] = ((xh << 5) ^ (q[16] >> 5) ^ m[0]) + (xl ^ q[24] ^ q[0]);
    out[1] = ((xh >> 7) ^ (q[17] << 8) ^ m[1]) + (xl ^ q[25] ^ q[1]);
    out[2] = ((xh >> 5) ^ (q[18] << 5) ^ m[2]) + (xl ^ q[26] ^ q[2]);
    out[3] = ((xh >> 1) ^ (q[19] << 5) ^ m[3]) + (xl ^ q[27] ^ q[3]);
    out[4] = ((xh >> 3) ^ q[20] ^ m[4]) + (xl ^ q[28] ^ q[4]);
    out[5] = ((xh << 6) ^ (q[21] >> 6) ^ m[5]) + (xl ^ q[29] ^ q[5]);
    out[6] = ((xh >> 4) ^ (q[22] << 6) ^ m[6]) + (xl ^ q[30] ^ q[6]);
    out[7] = ((xh >> 11) ^ (q[23] << 2) ^ m[7]) + (xl ^ q[31] ^ q[7]);

    out[8] = std::rotl(out[4], 9) + (xh ^ q[24] ^ m[8]) + ((xl << 8) ^ q[23] ^ q[8]);
    out[9] = std::rotl(out[5], 10) + (xh ^ q[25] ^ m[9]) + ((xl >> 6) ^ q[16] ^ q[9]);
    out[10] = std::rotl(out[6], 11) + (xh ^ q[26] ^ m[10]) + ((xl << 6) ^ q[17] ^ q[10]);
    out[11] = std::rotl(out[7], 12) + (xh ^ q[27] ^ m[11]) + ((xl << 4) ^ q[18] ^ q[11]);
    out[12] = std::rotl(out[0], 13) + (xh ^ q[28] ^ m[12]) + ((xl >> 3) ^ q[19] ^ q[12]);
    out[13] = std::rotl(out[1], 14) + (xh ^ q[29] ^ m[13]) + ((xl >> 4) ^ q[20] ^ q[13]);
    out[14] = std::rotl(out[2], 15) + (xh ^ q[30] ^ m[14]) + ((xl >> 7) ^ q[21] ^ q[14]);
    out[15] = std::rotl(out[3], 16) + (xh ^ q[31] ^ m[15]) + ((xl >> 2) ^ q[22] ^ q[15]);
}

void CompressBytes(uint64_t* h, const uint8_t* block) {
    uint64_t m[16];
    for (size_t i = 0; i < 16; ++i) m[i] = LoadLe64(block + 8 * i);
    uint64_t out[16];
    // The result goes to a separate array because Compress does not allow its output to overlap
    // its inputs; the copy then replaces the chaining value.
    Compress(h, m, out);
    std::memcpy(h, out, sizeof(out));
}

// The closing compression and the output words 8..15.
void Close(const uint64_t* h, uint8_t* digest) {
    uint64_t g[16];
    // The roles are swapped here: the constant stands in the chaining position and the chaining
    // value is the message.
    Compress(kClosing, h, g);
    for (size_t i = 0; i < 8; ++i) StoreLe64(digest + 8 * i, g[8 + i]);
}

}  // namespace

void Bmw512::Init() {
    std::memcpy(h_, kInitial, sizeof(h_));
    length_ = 0;
    buffered_ = 0;
}

void Bmw512::Update(const uint8_t* data, size_t size) {
    // Counts the whole message, including bytes that stay buffered, so Final needs no correction
    // for them.
    length_ += size;
    FeedBlocks(buffer_, buffered_, data, size, [this](const uint8_t* block) { CompressBytes(h_, block); });
}

void Bmw512::Final(uint8_t* digest) {
    // The buffer holds fewer than 128 bytes between calls, so the 0x80 byte has a place.
    std::memset(buffer_ + buffered_, 0, kBlockSize - buffered_);
    buffer_[buffered_] = 0x80;
    // The length takes the last 8 bytes. After 119 waiting bytes the 0x80 byte still fits before
    // it; from 120 on, this block is compressed first and an all-zero one takes the length.
    if (buffered_ >= kLengthOffset) {
        CompressBytes(h_, buffer_);
        std::memset(buffer_, 0, kBlockSize);
    }
    // The length is stored in bits, modulo 2^64: 3 bytes give 24.
    StoreLe64(buffer_ + kLengthOffset, length_ * 8);
    CompressBytes(h_, buffer_);
    Close(h_, digest);
}

void Bmw512Digest(const uint8_t* data, size_t size, uint8_t* digest) {
    if (size != 32) {
        StreamedDigest<Bmw512>(data, size, digest);
        return;
    }
    // 32 bytes: message words, 0x80, and 256 bits.
    uint64_t m[16] = {};
    for (size_t i = 0; i < 4; ++i) m[i] = LoadLe64(data + 8 * i);
    // In a little-endian word the first byte is the lowest, so the padding byte after the message
    // is plain 0x80, and the bit length fills the last word as it is.
    m[4] = 0x80;
    m[15] = 256;
    uint64_t h[16];
    // A single compression suffices because 32 message bytes, the padding byte and the length fit
    // in one block. The start value is read straight from the constant, as the output goes
    // elsewhere.
    Compress(kInitial, m, h);
    Close(h, digest);
}

}  // namespace tevrin::vexlo
