#include "vexlo/hashes/jh512.hpp"

#include <algorithm>
#include <cstring>

#include "vexlo/hashes/block_feed.hpp"
#include "vexlo/hashes/bytes_order.hpp"
#include "vexlo/hashes/quad.hpp"

namespace tevrin::vexlo {
namespace {

constexpr int kWords = Jh512::kStateWords;
constexpr int kBlockWords = Jh512::kBlockSize / 4;
constexpr int kRounds = 42;
constexpr int kSwapCycle = 7;  // rounds after which the swap distances repeat
constexpr uint8_t kPadByte = 0x80;

static_assert(kRounds % kSwapCycle == 0, "the rounds run whole swap cycles");

// The state after the set-up permutation for 512-bit digests: bytes 0 .. 127 as big-endian 32-bit words.
constexpr uint32_t kInitialState[kWords] = {
    0x6fd14b96, 0x3e00aa17, 0x636a2e05, 0x7a15d543, 0x8a225e8d, 0x0c97ef0b, 0xe9341259, 0xf2b3c361,
    0x891da0c1, 0x536f801e, 0x2aa9056b, 0xea2b6d80, 0x588eccdb, 0x2075baa6, 0xa90f3a76, 0xbaf83bf7,
    0x0169e605, 0x41e34a69, 0x46b58a8e, 0x2e6fe65a, 0x1047a7d0, 0xc1843c24, 0x3b6e71b1, 0x2d5ac199,
    0xcf57f6ec, 0x9db1f856, 0xa706887c, 0x5716b156, 0xe3c2fcdf, 0xe68517fb, 0x545a4678, 0xcc8cdd4b,
};

// A 128-bit word of the bit-sliced state is a Quad of four 32-bit lanes, most significant first.

// Round constants of the bit-sliced rounds, one line per round: for the even words, then for the odd words.
struct RoundConstant {
    Quad even, odd;
};
constexpr RoundConstant kRoundConstants[kRounds] = {
    {{{0x72d5dea2, 0xdf15f867, 0x7b84150a, 0xb7231557}}, {{0x81abd690, 0x4d5a87f6, 0x4e9f4fc5, 0xc3d12b40}}},
    {{{0xea983ae0, 0x5c45fa9c, 0x03c5d299, 0x66b2999a}}, {{0x660296b4, 0xf2bb538a, 0xb556141a, 0x88dba231}}},
    {{{0x03a35a5c, 0x9a190edb, 0x403fb20a, 0x87c14410}}, {{0x1c051980, 0x849e951d, 0x6f33ebad, 0x5ee7cddc}}},
    {{{0x10ba1392, 0x02bf6b41, 0xdc786515, 0xf7bb27d0}}, {{0x0a2c8139, 0x37aa7850, 0x3f1abfd2, 0x410091d3}}},
    {{{0x422d5a0d, 0xf6cc7e90, 0xdd629f9c, 0x92c097ce}}, {{0x185ca70b, 0xc72b44ac, 0xd1df65d6, 0x63c6fc23}}},
    {{{0x976e6c03, 0x9ee0b81a, 0x2105457e, 0x446ceca8}}, {{0xeef103bb, 0x5d8e61fa, 0xfd9697b2, 0x94838197}}},
    {{{0x4a8e8537, 0xdb03302f, 0x2a678d2d, 0xfb9f6a95}}, {{0x8afe7381, 0xf8b8696c, 0x8ac77246, 0xc07f4214}}},
    {{{0xc5f4158f, 0xbdc75ec4, 0x75446fa7, 0x8f11bb80}}, {{0x52de75b7, 0xaee488bc, 0x82b8001e, 0x98a6a3f4}}},
    {{{0x8ef48f33, 0xa9a36315, 0xaa5f5624, 0xd5b7f989}}, {{0xb6f1ed20, 0x7c5ae0fd, 0x36cae95a, 0x06422c36}}},
    {{{0xce293543, 0x4efe983d, 0x533af974, 0x739a4ba7}}, {{0xd0f51f59, 0x6f4e8186, 0x0e9dad81, 0xafd85a9f}}},
    {{{0xa7050667, 0xee34626a, 0x8b0b28be, 0x6eb91727}}, {{0x47740726, 0xc680103f, 0xe0a07e6f, 0xc67e487b}}},
    {{{0x0d550aa5, 0x4af8a4c0, 0x91e3e79f, 0x978ef19e}}, {{0x86767281, 0x50608dd4, 0x7e9e5a41, 0xf3e5b062}}},
    {{{0xfc9f1fec, 0x4054207a, 0xe3e41a00, 0xcef4c984}}, {{0x4fd794f5, 0x9dfa95d8, 0x552e7e11, 0x24c354a5}}},
    {{{0x5bdf7228, 0xbdfe6e28, 0x78f57fe2, 0x0fa5c4b2}}, {{0x05897cef, 0xee49d32e, 0x447e9385, 0xeb28597f}}},
    {{{0x705f6937, 0xb324314a, 0x5e8628f1, 0x1dd6e465}}, {{0xc71b7704, 0x51b920e7, 0x74fe43e8, 0x23d4878a}}},
    {{{0x7d29e8a3, 0x927694f2, 0xddcb7a09, 0x9b30d9c1}}, {{0x1d1b30fb, 0x5bdc1be0, 0xda24494f, 0xf29c82bf}}},
    {{{0xa4e7ba31, 0xb470bfff, 0x0d324405, 0xdef8bc48}}, {{0x3baefc32, 0x53bbd339, 0x459fc3c1, 0xe0298ba0}}},
    {{{0xe5c905fd, 0xf7ae090f, 0x94703412, 0x4290f134}}, {{0xa271b701, 0xe344ed95, 0xe93b8e36, 0x4f2f984a}}},
    {{{0x88401d63, 0xa06cf615, 0x47c1444b, 0x8752afff}}, {{0x7ebb4af1, 0xe20ac630, 0x4670b6c5, 0xcc6e8ce6}}},
    {{{0xa4d5a456, 0xbd4fca00, 0xda9d844b, 0xc83e18ae}}, {{0x7357ce45, 0x3064d1ad, 0xe8a6ce68, 0x145c2567}}},
    {{{0xa3da8cf2, 0xcb0ee116, 0x33e90658, 0x9a94999a}}, {{0x1f60b220, 0xc26f847b, 0xd1ceac7f, 0xa0d18518}}},
    {{{0x32595ba1, 0x8ddd19d3, 0x509a1cc0, 0xaaa5b446}}, {{0x9f3d6367, 0xe4046bba, 0xf6ca19ab, 0x0b56ee7e}}},
    {{{0x1fb179ea, 0xa9282174, 0xe9bdf735, 0x3b3651ee}}, {{0x1d57ac5a, 0x7550d376, 0x3a46c2fe, 0xa37d7001}}},
    {{{0xf735c1af, 0x98a4d842, 0x78edec20, 0x9e6b6779}}, {{0x41836315, 0xea3adba8, 0xfac33b4d, 0x32832c83}}},
    {{{0xa7403b1f, 0x1c2747f3, 0x5940f034, 0xb72d769a}}, {{0xe73e4e6c, 0xd2214ffd, 0xb8fd8d39, 0xdc5759ef}}},
    {{{0x8d9b0c49, 0x2b49ebda, 0x5ba2d749, 0x68f3700d}}, {{0x7d3baed0, 0x7a8d5584, 0xf5a5e9f0, 0xe4f88e65}}},
    {{{0xa0b8a2f4, 0x36103b53, 0x0ca8079e, 0x753eec5a}}, {{0x91689492, 0x56e8884f, 0x5bb05c55, 0xf8babc4c}}},
    {{{0xe3bb3b99, 0xf387947b, 0x75daf4d6, 0x726b1c5d}}, {{0x64aeac28, 0xdc34b36d, 0x6c34a550, 0xb828db71}}},
    {{{0xf861e2f2, 0x108d512a, 0xe3db6433, 0x59dd75fc}}, {{0x1cacbcf1, 0x43ce3fa2, 0x67bbd13c, 0x02e843b0}}},
    {{{0x330a5bca, 0x8829a175, 0x7f34194d, 0xb416535c}}, {{0x923b94c3, 0x0e794d1e, 0x797475d7, 0xb6eeaf3f}}},
    {{{0xeaa8d4f7, 0xbe1a3921, 0x5cf47e09, 0x4c232751}}, {{0x26a32453, 0xba323cd2, 0x44a3174a, 0x6da6d5ad}}},
    {{{0xb51d3ea6, 0xaff2c908, 0x83593d98, 0x916b3c56}}, {{0x4cf87ca1, 0x7286604d, 0x46e23ecc, 0x086ec7f6}}},
    {{{0x2f9833b3, 0xb1bc765e, 0x2bd666a5, 0xefc4e62a}}, {{0x06f4b6e8, 0xbec1d436, 0x74ee8215, 0xbcef2163}}},
    {{{0xfdc14e0d, 0xf453c969, 0xa77d5ac4, 0x06585826}}, {{0x7ec11416, 0x06e0fa16, 0x7e90af3d, 0x28639d3f}}},
    {{{0xd2c9f2e3, 0x009bd20c, 0x5faace30, 0xb7d40c30}}, {{0x742a5116, 0xf2e03298, 0x0deb30d8, 0xe3cef89a}}},
    {{{0x4bc59e7b, 0xb5f17992, 0xff51e66e, 0x048668d3}}, {{0x9b234d57, 0xe6966731, 0xcce6a6f3, 0x170a7505}}},
    {{{0xb17681d9, 0x13326cce, 0x3c175284, 0xf805a262}}, {{0xf42bcbb3, 0x78471547, 0xff465482, 0x23936a48}}},
    {{{0x38df5807, 0x4e5e6565, 0xf2fc7c89, 0xfc86508e}}, {{0x31702e44, 0xd00bca86, 0xf04009a2, 0x3078474e}}},
    {{{0x65a0ee39, 0xd1f73883, 0xf75ee937, 0xe42c3abd}}, {{0x2197b226, 0x0113f86f, 0xa344edd1, 0xef9fdee7}}},
    {{{0x8ba0df15, 0x762592d9, 0x3c85f7f6, 0x12dc42be}}, {{0xd8a7ec7c, 0xab27b07e, 0x538d7dda, 0xaa3ea8de}}},
    {{{0xaa25ce93, 0xbd0269d8, 0x5af643fd, 0x1a7308f9}}, {{0xc05fefda, 0x174a19a5, 0x974d6633, 0x4cfd216a}}},
    {{{0x35b49831, 0xdb411570, 0xea1e0fbb, 0xedcd549b}}, {{0x9ad063a1, 0x51974072, 0xf6759dbf, 0x91476fe2}}},
};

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
        Round<0>(y, kRoundConstants[r]);
        Round<1>(y, kRoundConstants[r + 1]);
        Round<2>(y, kRoundConstants[r + 2]);
        Round<3>(y, kRoundConstants[r + 3]);
        Round<4>(y, kRoundConstants[r + 4]);
        Round<5>(y, kRoundConstants[r + 5]);
        Round<6>(y, kRoundConstants[r + 6]);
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
