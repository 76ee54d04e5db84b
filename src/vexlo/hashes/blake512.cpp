#include "vexlo/hashes/blake512.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#include <utility>

#include "vexlo/hashes/block_feed.hpp"
#include "vexlo/hashes/bytes_order.hpp"

namespace tevrin::vexlo {

namespace {

constexpr uint64_t kInitial[8] = {
    0x6a09e667f3bcc908, 0xbb67ae8584caa73b, 0x3c6ef372fe94f82b, 0xa54ff53a5f1d36f1,
    0x510e527fade682d1, 0x9b05688c2b3e6c1f, 0x1f83d9abfb41bd6b, 0x5be0cd19137e2179,
};

constexpr uint64_t kPi[16] = {
    0x243f6a8885a308d3, 0x13198a2e03707344, 0xa4093822299f31d0, 0x082efa98ec4e6c89,
    0x452821e638d01377, 0xbe5466cf34e90c6c, 0xc0ac29b7c97c50dd, 0x3f84d5b5b5470917,
    0x9216d5d98979fb1b, 0xd1310ba698dfb5ac, 0x2ffd72dbd01adfb7, 0xb8e1afed6a267e96,
    0xba7c9045f12c7f99, 0x24a19947b3916cf7, 0x0801f2e2858efc16, 0x636920d871574e69,
};

constexpr uint8_t kSigma[10][16] = {
    {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15},
    {14, 10, 4, 8, 9, 15, 13, 6, 1, 12, 0, 2, 11, 7, 5, 3},
    {11, 8, 12, 0, 5, 2, 15, 13, 10, 14, 3, 6, 7, 1, 9, 4},
    {7, 9, 3, 1, 13, 12, 11, 14, 2, 6, 5, 10, 4, 0, 15, 8},
    {9, 0, 5, 7, 2, 4, 10, 15, 14, 1, 11, 12, 6, 8, 3, 13},
    {2, 12, 6, 10, 0, 11, 8, 3, 4, 13, 7, 5, 15, 14, 1, 9},
    {12, 5, 1, 15, 14, 13, 4, 10, 0, 7, 6, 3, 9, 2, 8, 11},
    {13, 11, 7, 14, 12, 1, 3, 9, 5, 0, 15, 4, 8, 6, 2, 10},
    {6, 15, 14, 9, 11, 3, 0, 8, 12, 2, 13, 7, 1, 4, 10, 5},
    {10, 2, 8, 4, 7, 6, 1, 5, 15, 11, 9, 14, 3, 12, 13, 0},
};

constexpr size_t kRounds = 16;
constexpr size_t kLengthOffset = 112;  // bytes: the 128-bit bit count closes the last block
constexpr uint64_t kBitsPerBlock = 8 * Blake512::kBlockSize;

// One G call of round R, position I (0..7): the indices are compile-time constants so the
// whole compression unrolls into straight-line code. Forced inline down to Compress, so that the
// 32-byte digest's message words, mostly constants, fold into the code.
template <size_t R, size_t I>
[[gnu::always_inline]] inline void G(uint64_t* v, const uint64_t* m) {
    constexpr size_t kA[8] = {0, 1, 2, 3, 0, 1, 2, 3};
    constexpr size_t kB[8] = {4, 5, 6, 7, 5, 6, 7, 4};
    constexpr size_t kC[8] = {8, 9, 10, 11, 10, 11, 8, 9};
    constexpr size_t kD[8] = {12, 13, 14, 15, 15, 12, 13, 14};
    constexpr size_t p = kSigma[R % 10][2 * I];
    constexpr size_t q = kSigma[R % 10][2 * I + 1];
    uint64_t& a = v[kA[I]];
    uint64_t& b = v[kB[I]];
    uint64_t& c = v[kC[I]];
    uint64_t& d = v[kD[I]];
    a += b + (m[p] ^ kPi[q]);
    d = std::rotr(d ^ a, 32);
    c += d;
    b = std::rotr(b ^ c, 25);
    a += b + (m[q] ^ kPi[p]);
    d = std::rotr(d ^ a, 16);
    c += d;
    b = std::rotr(b ^ c, 11);
}

template <size_t R, size_t... I>
[[gnu::always_inline]] inline void Round(uint64_t* v, const uint64_t* m, std::index_sequence<I...>) {
    (G<R, I>(v, m), ...);
}

template <size_t... R>
[[gnu::always_inline]] inline void Rounds(uint64_t* v, const uint64_t* m, std::index_sequence<R...>) {
    (Round<R>(v, m, std::make_index_sequence<8>{}), ...);
}

// h = compress(h, m, t) with a zero salt; t is the count of message bits up to this block.
[[gnu::always_inline]] inline void Compress(uint64_t* h, const uint64_t* m, uint64_t t0, uint64_t t1) {
    uint64_t v[16] = {
        h[0],   h[1],   h[2],   h[3],   h[4],        h[5],        h[6],        h[7],
        kPi[0], kPi[1], kPi[2], kPi[3], t0 ^ kPi[4], t0 ^ kPi[5], t1 ^ kPi[6], t1 ^ kPi[7],
    };
    Rounds(v, m, std::make_index_sequence<kRounds>{});
    for (size_t i = 0; i < 8; ++i) h[i] ^= v[i] ^ v[i + 8];
}

void CompressBytes(uint64_t* h, const uint8_t* block, uint64_t t0, uint64_t t1) {
    uint64_t m[16];
    for (size_t i = 0; i < 16; ++i) m[i] = LoadBe64(block + 8 * i);
    Compress(h, m, t0, t1);
}

void WriteDigest(const uint64_t* h, uint8_t* digest) {
    for (size_t i = 0; i < 8; ++i) StoreBe64(digest + 8 * i, h[i]);
}

}  // namespace

void Blake512::Init() {
    std::memcpy(h_, kInitial, sizeof(h_));
    bits_low_ = 0;
    bits_high_ = 0;
    buffered_ = 0;
}

void Blake512::Update(const uint8_t* data, size_t size) {
    FeedBlocks(buffer_, buffered_, data, size, [this](const uint8_t* block) {
        // The count includes the block about to be compressed, so it is raised first: the first
        // block sees 1024.
        bits_low_ += kBitsPerBlock;
        // After 1024 is added, a low word below 1024 can only mean that it wrapped, so the carry
        // goes into the high word.
        if (bits_low_ < kBitsPerBlock) ++bits_high_;
        CompressBytes(h_, block, bits_low_, bits_high_);
    });
}

void Blake512::Final(uint8_t* digest) {
    // Message bits in total, and the counter of the block holding the last message byte.
    uint64_t total_low = bits_low_ + 8 * buffered_;
    uint64_t total_high = bits_high_ + (total_low < bits_low_ ? 1 : 0);
    // A block without message bits is compressed with a zero counter.
    uint64_t count_low = buffered_ > 0 ? total_low : 0;
    uint64_t count_high = buffered_ > 0 ? total_high : 0;

    // FeedBlocks leaves fewer than 128 bytes waiting, so there is room for at least the 0x80 byte.
    std::memset(buffer_ + buffered_, 0, kBlockSize - buffered_);
    buffer_[buffered_] = 0x80;
    // With 112 or more bytes waiting, the 0x80 byte lies in the length field's place, so this
    // block goes out without a length and a second one carries it.
    if (buffered_ >= kLengthOffset) {
        CompressBytes(h_, buffer_, count_low, count_high);
        std::memset(buffer_, 0, kBlockSize);
        count_low = 0;
        count_high = 0;
    }
    // Combined with OR because byte 111 may already hold 0x80: a 111-byte message ends in 0x81
    // there.
    buffer_[kLengthOffset - 1] |= 0x01;
    StoreBe64(buffer_ + kLengthOffset, total_high);
    StoreBe64(buffer_ + kLengthOffset + 8, total_low);
    CompressBytes(h_, buffer_, count_low, count_high);
    WriteDigest(h_, digest);
}

void Blake512Digest(const uint8_t* data, size_t size, uint8_t* digest) {
    // Other sizes need the general padding; the constants below hold for 32 bytes alone.
    if (size != 32) {
        StreamedDigest<Blake512>(data, size, digest);
        return;
    }
    // 32 bytes: message words, 0x80, the 0x01 marker before the length, and 256 bits.
    uint64_t m[16] = {};
    for (size_t i = 0; i < 4; ++i) m[i] = LoadBe64(data + 8 * i);
    // Words are big-endian, so the byte 0x80 that follows the message is the top byte of word 4.
    // The marker at byte 111 is likewise the low byte of word 13.
    m[4] = 0x8000000000000000;
    m[13] = 1;
    m[15] = 256;
    uint64_t h[8];
    std::memcpy(h, kInitial, sizeof(h));
    Compress(h, m, 256, 0);
    WriteDigest(h, digest);
}

}  // namespace tevrin::vexlo
