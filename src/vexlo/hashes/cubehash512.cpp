#include "vexlo/hashes/cubehash512.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#include <type_traits>
#include <utility>

#include "vexlo/hashes/block_feed.hpp"
#include "vexlo/hashes/bytes_order.hpp"
#include "vexlo/hashes/cubehash512_shared.hpp"

namespace tevrin::vexlo {
namespace {

constexpr int kBlockRounds = kCubeHashBlockRounds;
constexpr int kFinalRounds = kCubeHashFinalRounds;
constexpr uint8_t kPadByte = kCubeHashPadByte;
constexpr uint32_t kFinalFlag = kCubeHashFinalFlag;
constexpr int kHalfWords = CubeHash512::kStateWords / 2;
constexpr int kDigestWords = kDigest512Size / 4;
constexpr int kBlockWords = CubeHash512::kBlockSize / 4;
constexpr const uint32_t (&kInitialState)[CubeHash512::kStateWords] = kCubeHashInitialState;

// Four consecutive state words; written as plain loops so that the compiler keeps each in one vector
// register.
struct Quad {
    uint32_t w[4];
};

inline void AddInto(Quad& b, const Quad& a) {
    for (int i = 0; i < 4; ++i) b.w[i] += a.w[i];
}

inline void XorInto(Quad& a, const Quad& b) {
    for (int i = 0; i < 4; ++i) a.w[i] ^= b.w[i];
}

template <int n>
inline void Rotl(Quad& a) {
    for (int i = 0; i < 4; ++i) a.w[i] = std::rotl(a.w[i], n);
}

// Exchanges words 0,1 with 2,3.
inline void SwapHalves(Quad& b) {
    const Quad t = b;
    b.w[0] = t.w[2], b.w[1] = t.w[3], b.w[2] = t.w[0], b.w[3] = t.w[1];
}

// Exchanges words 0 with 1 and 2 with 3.
inline void SwapNeighbours(Quad& b) {
    const Quad t = b;
    b.w[0] = t.w[1], b.w[1] = t.w[0], b.w[2] = t.w[3], b.w[3] = t.w[2];
}

// Calls f(0) .. f(3) with compile-time indices, so that the groups stay in registers.
template <typename F>
inline void ForEachGroup(F f) {
    [&]<int... p>(std::integer_sequence<int, p...>) { (f(std::integral_constant<int, p>{}), ...); }
    (std::make_integer_sequence<int, 4>{});
}

// Applies an even number of rounds. The lower half of the state is four groups a[0..3], the upper half
// four groups b[0..3]. The two group swaps of a round reverse the order of the a groups, so a pair of rounds
// leaves them in place: inside the pair the groups are renamed (p ^ 2, p ^ 3, p ^ 1) instead of moved.
void Rounds(uint32_t* x, int rounds) {
    Quad a[4], b[4];
    std::memcpy(a, x, sizeof a);
    std::memcpy(b, x + kHalfWords, sizeof b);
    for (int r = 0; r < rounds; r += 2) {
        ForEachGroup([&](auto p) { AddInto(b[p], a[p]), Rotl<7>(a[p]); });
        ForEachGroup([&](auto p) { XorInto(a[p ^ 2], b[p]), SwapHalves(b[p]), AddInto(b[p], a[p ^ 2]); });
        ForEachGroup([&](auto p) { Rotl<11>(a[p ^ 3]), XorInto(a[p ^ 3], b[p]), SwapNeighbours(b[p]); });

        ForEachGroup([&](auto p) { AddInto(b[p], a[p ^ 3]), Rotl<7>(a[p ^ 3]); });
        ForEachGroup([&](auto p) { XorInto(a[p ^ 1], b[p]), SwapHalves(b[p]), AddInto(b[p], a[p ^ 1]); });
        ForEachGroup([&](auto p) { Rotl<11>(a[p]), XorInto(a[p], b[p]), SwapNeighbours(b[p]); });
    }
    std::memcpy(x, a, sizeof a);
    std::memcpy(x + kHalfWords, b, sizeof b);
}

inline void Absorb(uint32_t* x, const uint8_t* block) {
    for (int i = 0; i < kBlockWords; ++i) x[i] ^= LoadLe32(block + 4 * i);
    Rounds(x, kBlockRounds);
}

// Runs the final rounds; the digest is the first half of the state.
inline void Finish(uint32_t* x, uint8_t* digest) {
    x[CubeHash512::kStateWords - 1] ^= kFinalFlag;
    Rounds(x, kFinalRounds);
    for (int i = 0; i < kDigestWords; ++i) StoreLe32(digest + 4 * i, x[i]);
}

static_assert(kBlockRounds % 2 == 0 && kFinalRounds % 2 == 0, "Rounds runs pairs of rounds");

}  // namespace

void CubeHash512::Init() {
    std::memcpy(state_, kInitialState, sizeof state_);
    buffered_ = 0;
}

void CubeHash512::Update(const uint8_t* data, size_t size) {
    FeedBlocks(buffer_, buffered_, data, size, [this](const uint8_t* block) { Absorb(state_, block); });
}

void CubeHash512::Final(uint8_t* digest) {
    buffer_[buffered_] = kPadByte;
    std::memset(buffer_ + buffered_ + 1, 0, kBlockSize - buffered_ - 1);
    Absorb(state_, buffer_);
    Finish(state_, digest);
}

void CubeHash512Digest(const uint8_t* data, size_t size, uint8_t* digest) {
    if (size == CubeHash512::kBlockSize) {
        // The vexlo core's case: the message block, then a padding block that is the pad byte alone.
        uint32_t x[CubeHash512::kStateWords];
        std::memcpy(x, kInitialState, sizeof x);
        Absorb(x, data);
        x[0] ^= kPadByte;
        Rounds(x, kBlockRounds);
        Finish(x, digest);
        return;
    }
    StreamedDigest<CubeHash512>(data, size, digest);
}

}  // namespace tevrin::vexlo
