#include "vexlo/hashes/jh512.hpp"

#include <algorithm>
#include <cstring>

#include "vexlo/hashes/block_feed.hpp"
#include "vexlo/hashes/bytes_order.hpp"
#include "vexlo/hashes/jh512_shared.hpp"
#include "vexlo/hashes/quad.hpp"

namespace tevrin::vexlo {
namespace {

constexpr int kWords = Jh512::kStateWords;
constexpr int kBlockWords = Jh512::kBlockSize / 4;
constexpr int kRounds = kJhRounds;
constexpr int kSwapCycle = kJhSwapCycle;
constexpr uint8_t kPadByte = kJhPadByte;
constexpr const uint32_t (&kInitialState)[kWords] = kJhInitialState;

static_assert(kRounds % kSwapCycle == 0, "the rounds run whole swap cycles");

// A 128-bit word of the bit-sliced state is a Quad of four 32-bit lanes, most significant first.
struct RoundConstant {
    Quad even, odd;
};
struct RoundConstants {
    RoundConstant rounds[kRounds];
};
constexpr RoundConstants kRoundConstants = [] {
    RoundConstants t{};
    for (int r = 0; r < kRounds; ++r) {
        for (int i = 0; i < 4; ++i) {
            t.rounds[r].even.w[i] = kJhRoundConstants[r][0][i];
            t.rounds[r].odd.w[i] = kJhRoundConstants[r][1][i];
        }
    }
    return t;
}();

// Masks of the bit groups that the swap layer exchanges inside a lane, by swap distance 1 << t.
constexpr uint32_t kSwapMasks[5] = {0x55555555, 0x33333333, 0x0f0f0f0f, 0x00ff00ff, 0x0000ffff};

// Exchanges every two neighbouring groups of 1 << t bits: inside the lanes up to 16 bits, then
// neighbouring lanes, then pairs of lanes.
template <int t>
[[gnu::always_inline]] inline Quad Swap(Quad x) {
    if constexpr (t == 6) {
        return Quad{{x.w[2], x.w[3], x.w[0], x.w[1]}};
    } else if constexpr (t == 5) {
        return Quad{{x.w[1], x.w[0], x.w[3], x.w[2]}};
    } else {
        constexpr int n = 1 << t;
        constexpr uint32_t m = kSwapMasks[t];
        for (int i = 0; i < 4; ++i) x.w[i] = ((x.w[i] >> n) & m) | ((x.w[i] & m) << n);
        return x;
    }
}

// Both S-boxes at once: every bit position of k picks S1 where it is set and S0 elsewhere; a0 holds the
// most significant bit of each nibble.
[[gnu::always_inline]] inline void SBox(Quad& a0, Quad& a1, Quad& a2, Quad& a3, const Quad& k) {
    const Quad x13 = a1 ^ a3, o12 = a1 | a2;
    const Quad m = a1 & a3 & ~a2;
    const Quad p = a0 ^ a3 ^ (a0 & a2 & ~x13) ^ m;
    const Quad maj = (a0 & o12) | (a1 & a2);
    const Quad b0 = a2 ^ p ^ (~k | a2);
    const Quad b1 = a1 ^ a2 ^ (a2 & (a3 ^ (a0 & ~a1))) ^ (k & p);
    const Quad b2 = (a0 & (o12 ^ a3)) ^ (a2 & (a1 | a3)) ^ (k & ~(x13 & ~a2));
    const Quad b3 = ~((a2 & ~(a1 & ~a0)) ^ (a3 & ~maj)) ^ (k & m);
    a0 = b0, a1 = b1, a2 = b2, a3 = b3;
}

// One round on the eight 128-bit words y[0..7]: S-boxes, linear layer, then the swap of the odd words.
template <int t>
[[gnu::always_inline]] inline void Round(Quad* y, const RoundConstant& k) {
    SBox(y[0], y[2], y[4], y[6], k.even);
    SBox(y[1], y[3], y[5], y[7], k.odd);
    y[1] = y[1] ^ y[2];
    y[3] = y[3] ^ y[4];
    y[5] = y[5] ^ y[6] ^ y[0];
    y[7] = y[7] ^ y[0];
    y[0] = y[0] ^ y[3];
    y[2] = y[2] ^ y[5];
    y[4] = y[4] ^ y[7] ^ y[1];
    y[6] = y[6] ^ y[1];
    y[1] = Swap<t>(y[1]);
    y[3] = Swap<t>(y[3]);
    y[5] = Swap<t>(y[5]);
    y[7] = Swap<t>(y[7]);
}

// The permutation E8. After whole swap cycles the words are back in the plain bit order.
void Permute(uint32_t* h) {
    Quad y[8];
    std::memcpy(y, h, sizeof y);
    for (int r = 0; r < kRounds; r += kSwapCycle) {
        Round<0>(y, kRoundConstants.rounds[r]);
        Round<1>(y, kRoundConstants.rounds[r + 1]);
        Round<2>(y, kRoundConstants.rounds[r + 2]);
        Round<3>(y, kRoundConstants.rounds[r + 3]);
        Round<4>(y, kRoundConstants.rounds[r + 4]);
        Round<5>(y, kRoundConstants.rounds[r + 5]);
        Round<6>(y, kRoundConstants.rounds[r + 6]);
    }
    std::memcpy(h, y, sizeof y);
}

// The block goes into the first half of the state before the permutation and into the second after it.
inline void Compress(uint32_t* h, const uint8_t* block) {
    uint32_t m[kBlockWords];
    for (int i = 0; i < kBlockWords; ++i) m[i] = LoadBe32(block + 4 * i);
    for (int i = 0; i < kBlockWords; ++i) h[i] ^= m[i];
    Permute(h);
    for (int i = 0; i < kBlockWords; ++i) h[kBlockWords + i] ^= m[i];
}

// Pads the `tail` bytes after `length` message bytes in all and writes the second half of the state.
void Finish(uint32_t* h, const uint8_t* tail, size_t tail_size, uint64_t length, uint8_t* digest) {
    // The pad byte, zeros and the bit length as a 128-bit big-endian number: one block when the tail is
    // empty, else two.
    uint8_t blocks[2 * Jh512::kBlockSize] = {};
    if (tail_size > 0) std::memcpy(blocks, tail, tail_size);
    blocks[tail_size] = kPadByte;
    const size_t size = tail_size == 0 ? Jh512::kBlockSize : 2 * Jh512::kBlockSize;
    const uint32_t bits[4] = {0, uint32_t(length >> 61), uint32_t(length >> 29), uint32_t(length << 3)};
    for (int i = 0; i < 4; ++i) StoreBe32(blocks + size - 16 + 4 * i, bits[i]);
    for (size_t i = 0; i < size; i += Jh512::kBlockSize) Compress(h, blocks + i);
    for (int i = 0; i < kBlockWords; ++i) StoreBe32(digest + 4 * i, h[kBlockWords + i]);
}

}  // namespace

void Jh512::Init() {
    std::memcpy(state_, kInitialState, sizeof state_);
    buffered_ = 0;
    length_ = 0;
}

void Jh512::Update(const uint8_t* data, size_t size) {
    length_ += size;
    FeedBlocks(buffer_, buffered_, data, size, [this](const uint8_t* block) { Compress(state_, block); });
}

void Jh512::Final(uint8_t* digest) { Finish(state_, buffer_, buffered_, length_, digest); }

void Jh512Digest(const uint8_t* data, size_t size, uint8_t* digest) {
    uint32_t h[kWords];
    std::memcpy(h, kInitialState, sizeof h);
    // Whole blocks straight from the input; only the tail is copied for padding.
    const size_t whole = size - size % Jh512::kBlockSize;
    for (size_t i = 0; i < whole; i += Jh512::kBlockSize) Compress(h, data + i);
    Finish(h, data + whole, size - whole, size, digest);
}

}  // namespace tevrin::vexlo
