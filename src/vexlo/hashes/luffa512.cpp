#include "vexlo/hashes/luffa512.hpp"

#include <algorithm>
#include <bit>
#include <cstring>

#include "vexlo/hashes/block_feed.hpp"
#include "vexlo/hashes/bytes_order.hpp"
#include "vexlo/hashes/luffa512_shared.hpp"
#include "vexlo/hashes/quad.hpp"

namespace tevrin::vexlo {
namespace {

constexpr int kLanes = Luffa512::kLanes;
constexpr int kWords = Luffa512::kLaneWords;
constexpr int kSteps = kLuffaSteps;
constexpr uint8_t kPadByte = kLuffaPadByte;

using State = uint32_t[kLanes][kWords];

constexpr const uint32_t (&kInitialState)[kLanes][kWords] = kLuffaInitialState;
constexpr const uint32_t (&kStepConst0)[kLanes][kSteps] = kLuffaStepConst0;
constexpr const uint32_t (&kStepConst4)[kLanes][kSteps] = kLuffaStepConst4;

// The permutation runs on lanes 0 to 3 at once, a Quad holding the same word of each; lane 4 runs beside
// them on plain words.
template <int n>
inline uint32_t Rotl(uint32_t a) {
    return std::rotl(a, n);
}

#include "vexlo/hashes/luffa512_sub_crumb.hpp"

// Always inlined: the compiler keeps the words in registers only when the whole step is one body.
template <typename W>
[[gnu::always_inline]] inline void MixWord(W& u, W& v) {
    v = v ^ u;
    u = Rotl<2>(u) ^ v;
    v = Rotl<14>(v) ^ u;
    u = Rotl<10>(u) ^ v;
    v = Rotl<1>(v);
}

// The eight steps of the lane permutation on one lane's words (W = uint32_t) or on four lanes' words at
// once (W = Quad); c0 and c4 give the step constants for words 0 and 4.
template <typename W>
inline void Steps(W* w, const W* c0, const W* c4) {
    for (int r = 0; r < kSteps; ++r) {
        SubCrumb(w[0], w[1], w[2], w[3]);
        SubCrumb(w[5], w[6], w[7], w[4]);
        MixWord(w[0], w[4]);
        MixWord(w[1], w[5]);
        MixWord(w[2], w[6]);
        MixWord(w[3], w[7]);
        w[0] = w[0] ^ c0[r];
        w[4] = w[4] ^ c4[r];
    }
}

// Step constants of lanes 0 to 3 side by side.
struct QuadConstants {
    Quad c0[kSteps], c4[kSteps];
};
constexpr QuadConstants MakeQuadConstants() {
    QuadConstants q{};
    for (int r = 0; r < kSteps; ++r) {
        for (int j = 0; j < 4; ++j) q.c0[r].w[j] = kStepConst0[j][r], q.c4[r].w[j] = kStepConst4[j][r];
    }
    return q;
}
constexpr QuadConstants kQuadConstants = MakeQuadConstants();

// The tweak and the eight steps on every lane.
void Permute(State& v) {
    for (int j = 1; j < kLanes; ++j) {
        for (int i = 4; i < kWords; ++i) v[j][i] = std::rotl(v[j][i], j);
    }
    Quad q[kWords];
    for (int i = 0; i < kWords; ++i) {
        for (int j = 0; j < 4; ++j) q[i].w[j] = v[j][i];
    }
    Steps(q, kQuadConstants.c0, kQuadConstants.c4);
    Steps(v[4], kStepConst0[4], kStepConst4[4]);
    for (int i = 0; i < kWords; ++i) {
        for (int j = 0; j < 4; ++j) v[j][i] = q[i].w[j];
    }
}

// Multiplies a lane by 2 in place.
inline void Mul2(uint32_t* x) {
    const uint32_t top = x[7];
    x[7] = x[6], x[6] = x[5], x[5] = x[4], x[4] = x[3] ^ top;
    x[3] = x[2] ^ top, x[2] = x[1], x[1] = x[0] ^ top, x[0] = top;
}

inline void XorLane(uint32_t* x, const uint32_t* y) {
    for (int i = 0; i < kWords; ++i) x[i] ^= y[i];
}

// Message injection, with m = nullptr for the blank rounds.
void Inject(State& v, const uint32_t* m) {
    uint32_t t[kWords];
    for (int i = 0; i < kWords; ++i) t[i] = v[0][i] ^ v[1][i] ^ v[2][i] ^ v[3][i] ^ v[4][i];
    Mul2(t);
    for (int j = 0; j < kLanes; ++j) XorLane(v[j], t);

    // First chain, lane j from itself and lane j + 1; lane 4 takes the unchanged lane 0.
    uint32_t y0[kWords];
    std::memcpy(y0, v[0], sizeof y0);
    Mul2(y0);
    XorLane(y0, v[1]);
    for (int j = 1; j < kLanes - 1; ++j) Mul2(v[j]), XorLane(v[j], v[j + 1]);
    Mul2(v[4]);
    XorLane(v[4], v[0]);

    // Second chain the other way round: lane 0 from y0 and lane 4, then lanes 4, 3, 2, then lane 1 from y0.
    std::memcpy(v[0], y0, sizeof y0);
    Mul2(v[0]);
    XorLane(v[0], v[4]);
    for (int j = kLanes - 1; j > 1; --j) Mul2(v[j]), XorLane(v[j], v[j - 1]);
    Mul2(v[1]);
    XorLane(v[1], y0);

    if (m == nullptr) return;
    uint32_t mj[kWords];
    std::memcpy(mj, m, sizeof mj);
    XorLane(v[0], mj);
    for (int j = 1; j < kLanes; ++j) Mul2(mj), XorLane(v[j], mj);
}

inline void Absorb(State& v, const uint8_t* block) {
    uint32_t m[kWords];
    for (int i = 0; i < kWords; ++i) m[i] = LoadBe32(block + 4 * i);
    Inject(v, m);
    Permute(v);
}

// The two blank rounds, each giving one half of the digest.
inline void Finish(State& v, uint8_t* digest) {
    for (int half = 0; half < 2; ++half) {
        Inject(v, nullptr);
        Permute(v);
        for (int i = 0; i < kWords; ++i) {
            StoreBe32(digest + Luffa512::kBlockSize * half + 4 * i,
                      v[0][i] ^ v[1][i] ^ v[2][i] ^ v[3][i] ^ v[4][i]);
        }
    }
}

}  // namespace

void Luffa512::Init() {
    std::memcpy(lanes_, kInitialState, sizeof lanes_);
    buffered_ = 0;
}

void Luffa512::Update(const uint8_t* data, size_t size) {
    FeedBlocks(buffer_, buffered_, data, size, [this](const uint8_t* block) { Absorb(lanes_, block); });
}

void Luffa512::Final(uint8_t* digest) {
    buffer_[buffered_] = kPadByte;
    std::memset(buffer_ + buffered_ + 1, 0, kBlockSize - buffered_ - 1);
    Absorb(lanes_, buffer_);
    Finish(lanes_, digest);
}

void Luffa512Digest(const uint8_t* data, size_t size, uint8_t* digest) {
    if (size == Luffa512::kBlockSize) {
        // The vexlo core's case: the message block, then a padding block that is the pad byte alone.
        State v;
        std::memcpy(v, kInitialState, sizeof v);
        Absorb(v, data);
        const uint32_t pad[kWords] = {uint32_t(kPadByte) << 24};
        Inject(v, pad);
        Permute(v);
        Finish(v, digest);
        return;
    }
    StreamedDigest<Luffa512>(data, size, digest);
}

}  // namespace tevrin::vexlo
