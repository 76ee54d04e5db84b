#include "vexlo/hashes/shabal512.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#include <iterator>
#include <type_traits>
#include <utility>

#include "vexlo/hashes/block_feed.hpp"
#include "vexlo/hashes/bytes_order.hpp"

namespace tevrin::vexlo {
namespace {

constexpr uint32_t kInitA[12] = {
    0x20728dfd, 0x46c0bd53, 0xe782b699, 0x55304632, 0x71b4ef90, 0x0ea9e82c,
    0xdbb930f1, 0xfad06b8b, 0xbe0cae40, 0x8bd14410, 0x76d2adac, 0x28acab7f,
};
constexpr uint32_t kInitB[16] = {
    0xc1099cb7, 0x07b385f3, 0xe7442c26, 0xcc8ad640, 0xeb6f56c7, 0x1ea81aa9, 0x73b9d314, 0x1de85d08,
    0x48910a5a, 0x893b22db, 0xc5a0df44, 0xbbc4324e, 0x72d2f240, 0x75941d99, 0x6d8bde82, 0xa1a7502b,
};
constexpr uint32_t kInitC[16] = {
    0xd9bf68d1, 0x58bad750, 0x56028cb2, 0x8134f359, 0xb5d469d8, 0x941a8cc2, 0x418b2a6e, 0x04052780,
    0x7f07d787, 0x5194358f, 0x3c60d665, 0xbe97d79a, 0x950c3434, 0xaed9a06d, 0x2537dc8d, 0x7cdb5969,
};

constexpr uint8_t kPadByte = 0x80;

using Words = uint32_t[16];
using WordsA = uint32_t[12];

void LoadBlock(const uint8_t* block, Words& m) {
    for (size_t i = 0; i < 16; ++i) m[i] = LoadLe32(block + 4 * i);
}

// Calls f with std::integral_constant<size_t, K> for K = 0, 1, ..., so that every index below is a
// compile-time constant and the arrays can live in registers.
template <typename F, size_t... K>
inline void Unroll(F&& f, std::index_sequence<K...>) {
    (f(std::integral_constant<size_t, K>{}), ...);
}

inline void XorCounter(WordsA& a, uint64_t counter) {
    a[0] ^= static_cast<uint32_t>(counter);
    a[1] ^= static_cast<uint32_t>(counter >> 32);
}

// The keyed permutation: mixes m and c into a and b; c and m are only read.
inline void Permute(WordsA& a, Words& b, const Words& c, const Words& m) {
    for (auto& w : b) w = std::rotl(w, 17);
    // Each update reads the live words: the A word written one step before and B words of this pass.
    Unroll(
        [&](auto step) {
            constexpr size_t k = decltype(step)::value;
            constexpr size_t i = k % 16;
            constexpr size_t x = k % 12;
            constexpr size_t prev = (k + 11) % 12;
            a[x] = ((a[x] ^ (std::rotl(a[prev], 15) * 5u) ^ c[(24 - i) % 16]) * 3u) ^ b[(i + 13) % 16] ^
                   (b[(i + 9) % 16] & ~b[(i + 6) % 16]) ^ m[i];
            b[i] = ~(std::rotl(b[i], 1) ^ a[x]);
        },
        std::make_index_sequence<48>{});
    for (size_t i = 0; i < 12; ++i) a[i] += c[(i + 3) % 16] + c[(i + 15) % 16] + c[(i + 11) % 16];
}

// The padded last block: one compression and three more with the same words and counter, exchanging
// B and C before each. Passing b and c the other way round stands for the exchange.
void Finish(WordsA& a, Words& b, Words& c, uint64_t counter, const Words& m, uint8_t* digest) {
    for (size_t i = 0; i < 16; ++i) b[i] += m[i];
    XorCounter(a, counter);
    Permute(a, b, c, m);
    XorCounter(a, counter);
    Permute(a, c, b, m);
    XorCounter(a, counter);
    Permute(a, b, c, m);
    XorCounter(a, counter);
    Permute(a, c, b, m);
    for (size_t i = 0; i < 16; ++i) StoreLe32(digest + 4 * i, c[i]);
}

}  // namespace

void Shabal512::Init() {
    std::copy(std::begin(kInitA), std::end(kInitA), a_);
    std::copy(std::begin(kInitB), std::end(kInitB), b_);
    std::copy(std::begin(kInitC), std::end(kInitC), c_);
    counter_ = 1;
    buffered_ = 0;
}

void Shabal512::Compress(const uint8_t* block) {
    Words m;
    LoadBlock(block, m);
    for (size_t i = 0; i < 16; ++i) b_[i] += m[i];
    XorCounter(a_, counter_);
    Permute(a_, b_, c_, m);
    for (size_t i = 0; i < 16; ++i) c_[i] -= m[i];
    std::swap(b_, c_);
    ++counter_;
}

void Shabal512::Update(const uint8_t* data, size_t size) {
    FeedBlocks(buffer_, buffered_, data, size, [this](const uint8_t* block) { Compress(block); });
}

void Shabal512::Final(uint8_t* digest) {
    // Always one padded block, even after a whole number of blocks; no length field.
    buffer_[buffered_] = kPadByte;
    std::memset(buffer_ + buffered_ + 1, 0, kBlockSize - buffered_ - 1);
    Words m;
    LoadBlock(buffer_, m);
    Finish(a_, b_, c_, counter_, m, digest);
}

void Shabal512Digest(const uint8_t* data, size_t size, uint8_t* digest) {
    constexpr size_t kValueSize = 32;  // bytes: what the vexlo core hashes
    if (size == kValueSize) {
        WordsA a;
        Words b, c, m;
        std::copy(std::begin(kInitA), std::end(kInitA), a);
        std::copy(std::begin(kInitB), std::end(kInitB), b);
        std::copy(std::begin(kInitC), std::end(kInitC), c);
        for (size_t i = 0; i < kValueSize / 4; ++i) m[i] = LoadLe32(data + 4 * i);
        m[kValueSize / 4] = kPadByte;
        std::fill(m + kValueSize / 4 + 1, m + 16, 0u);
        Finish(a, b, c, 1, m, digest);
        return;
    }
    StreamedDigest<Shabal512>(data, size, digest);
}

}  // namespace tevrin::vexlo
