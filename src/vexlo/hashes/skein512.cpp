#include "vexlo/hashes/skein512.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#include <utility>

#include "vexlo/hashes/bytes_order.hpp"

namespace tevrin::vexlo {

namespace {

// Chaining value after the configuration block for 512-bit output.
constexpr uint64_t kInitial[8] = {
    0x4903adff749c51ce, 0x0d95de399746df03, 0x8fd1934127c79bce, 0x9a255629ff352cb1,
    0x5db62599df6ca7b0, 0xeabe394ca9d5c3f4, 0x991112c71a75b523, 0xae18a40b660fcc33,
};

constexpr uint64_t kKeyParity = 0x1bd11bdaa9fc1a22;

constexpr int kRotation[8][4] = {
    {46, 36, 19, 37}, {33, 27, 14, 42}, {17, 49, 36, 39}, {44, 9, 54, 56},
    {39, 30, 34, 24}, {13, 50, 10, 17}, {25, 29, 39, 43}, {8, 35, 56, 22},
};

// Word pairs mixed in the four rounds of a group; the word permutation returns to the start
// every four rounds, so the words stay in place and the pairs change instead.
constexpr size_t kPairs[4][4][2] = {
    {{0, 1}, {2, 3}, {4, 5}, {6, 7}},
    {{2, 1}, {4, 7}, {6, 5}, {0, 3}},
    {{4, 1}, {6, 3}, {0, 5}, {2, 7}},
    {{6, 1}, {0, 7}, {2, 5}, {4, 3}},
};

constexpr size_t kSubkeys = 19;  // one per four of the 72 rounds, and one after the last

// Top bits of the tweak's high word.
constexpr uint64_t kFirst = uint64_t{1} << 62;
constexpr uint64_t kFinal = uint64_t{1} << 63;
constexpr uint64_t kMessageType = uint64_t{48} << 56;
constexpr uint64_t kOutputType = uint64_t{63} << 56;
constexpr uint64_t kOutputCounterSize = 8;  // bytes: the output block holds the counter value 0

template <size_t S, size_t... I>
inline void AddSubkey(uint64_t* v, const uint64_t* k, const uint64_t* t, std::index_sequence<I...>) {
    ((v[I] += k[(S + I) % 9]), ...);
    v[5] += t[S % 3];
    v[6] += t[(S + 1) % 3];
    v[7] += S;
}

template <size_t S>
inline void AddSubkey(uint64_t* v, const uint64_t* k, const uint64_t* t) {
    AddSubkey<S>(v, k, t, std::make_index_sequence<8>{});
}

// MIX of pair J in round D: the first word takes the sum, the second is rotated.
template <size_t D, size_t J>
inline void Mix(uint64_t* v) {
    uint64_t& a = v[kPairs[D % 4][J][0]];
    uint64_t& b = v[kPairs[D % 4][J][1]];
    a += b;
    b = std::rotl(b, kRotation[D % 8][J]) ^ a;
}

template <size_t D>
inline void MixRound(uint64_t* v) {
    Mix<D, 0>(v);
    Mix<D, 1>(v);
    Mix<D, 2>(v);
    Mix<D, 3>(v);
}

// Subkey S, then rounds 4S .. 4S+3.
template <size_t S>
inline void Group(uint64_t* v, const uint64_t* k, const uint64_t* t) {
    AddSubkey<S>(v, k, t);
    MixRound<4 * S>(v);
    MixRound<4 * S + 1>(v);
    MixRound<4 * S + 2>(v);
    MixRound<4 * S + 3>(v);
}

template <size_t... S>
inline void Groups(uint64_t* v, const uint64_t* k, const uint64_t* t, std::index_sequence<S...>) {
    (Group<S>(v, k, t), ...);
}

// g = Threefish-512(key g, tweak (t0, t1), m) ^ m.
void ProcessBlock(uint64_t* g, const uint64_t* m, uint64_t t0, uint64_t t1) {
    uint64_t k[9];
    k[8] = kKeyParity;
    for (size_t i = 0; i < 8; ++i) {
        k[i] = g[i];
        k[8] ^= g[i];
    }
    const uint64_t t[3] = {t0, t1, t0 ^ t1};
    uint64_t v[8];
    std::memcpy(v, m, sizeof(v));
    Groups(v, k, t, std::make_index_sequence<kSubkeys - 1>{});
    AddSubkey<kSubkeys - 1>(v, k, t);
    for (size_t i = 0; i < 8; ++i) g[i] = v[i] ^ m[i];
}

void ProcessBytes(uint64_t* g, const uint8_t* block, uint64_t t0, uint64_t t1) {
    uint64_t m[8];
    for (size_t i = 0; i < 8; ++i) m[i] = LoadLe64(block + 8 * i);
    ProcessBlock(g, m, t0, t1);
}

// The output block (counter 0) over the message's chaining value.
void Output(uint64_t* g, uint8_t* digest) {
    const uint64_t counter[8] = {};
    ProcessBlock(g, counter, kOutputCounterSize, kOutputType | kFirst | kFinal);
    for (size_t i = 0; i < 8; ++i) StoreLe64(digest + 8 * i, g[i]);
}

}  // namespace

void Skein512::Init() {
    std::memcpy(g_, kInitial, sizeof(g_));
    position_low_ = 0;
    position_high_ = 0;
    buffered_ = 0;
}

void Skein512::ProcessBuffer(uint64_t final_flag) {
    uint64_t first_flag = position_low_ == 0 && position_high_ == 0 ? kFirst : 0;
    position_low_ += buffered_;
    if (position_low_ < buffered_) ++position_high_;
    ProcessBytes(g_, buffer_, position_low_, position_high_ | kMessageType | first_flag | final_flag);
}

void Skein512::Update(const uint8_t* data, size_t size) {
    while (size > 0) {
        if (buffered_ == kBlockSize) {
            ProcessBuffer(0);
            buffered_ = 0;
        }
        size_t take = std::min(size, kBlockSize - buffered_);
        std::memcpy(buffer_ + buffered_, data, take);
        buffered_ += take;
        data += take;
        size -= take;
    }
}

void Skein512::Final(uint8_t* digest) {
    // The last block, zero padded; an empty message is one zero block at position 0.
    std::memset(buffer_ + buffered_, 0, kBlockSize - buffered_);
    ProcessBuffer(kFinal);
    Output(g_, digest);
}

void Skein512Digest(const uint8_t* data, size_t size, uint8_t* digest) {
    if (size != 32) {
        StreamedDigest<Skein512>(data, size, digest);
        return;
    }
    // 32 bytes: one zero-padded message block, first and final.
    uint64_t m[8] = {};
    for (size_t i = 0; i < 4; ++i) m[i] = LoadLe64(data + 8 * i);
    uint64_t g[8];
    std::memcpy(g, kInitial, sizeof(g));
    ProcessBlock(g, m, 32, kMessageType | kFirst | kFinal);
    Output(g, digest);
}

}  // namespace tevrin::vexlo
