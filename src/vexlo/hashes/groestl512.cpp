#include "vexlo/hashes/groestl512.hpp"

#include <algorithm>
#include <array>
#include <cstring>

#include "vexlo/hashes/aes_round.hpp"
#include "vexlo/hashes/block_feed.hpp"
#include "vexlo/hashes/bytes_order.hpp"
#include "vexlo/hashes/groestl512_shared.hpp"

namespace tevrin::vexlo {
namespace {

constexpr size_t kBlockSize = Groestl512::kBlockSize;
constexpr size_t kColumns = Groestl512::kColumns;
constexpr size_t kLengthSize = kGroestlLengthSize;
constexpr size_t kValueSize = 32;  // bytes: what the vexlo core hashes, one padded block
constexpr int kRounds = kGroestlRounds;
constexpr const uint8_t (&kMixRow)[8] = kGroestlMixRow;
constexpr const int (&kShiftP)[8] = kGroestlShiftP;
constexpr const int (&kShiftQ)[8] = kGroestlShiftQ;

using Tables = std::array<std::array<uint64_t, 256>, 8>;

// kTables[k][x]: the column that byte x in row k contributes after SubBytes and MixBytes.
constexpr Tables MakeTables() {
    Tables tables{};
    for (int x = 0; x < 256; ++x) {
        for (int k = 0; k < 8; ++k) {
            uint64_t column = 0;
            for (int i = 0; i < 8; ++i) {
                column |= uint64_t{AesMul(kAesSbox[x], kMixRow[(k - i + 8) % 8])} << (56 - 8 * i);
            }
            tables[k][x] = column;
        }
    }
    return tables;
}

constexpr Tables kTables = MakeTables();

inline unsigned Row(uint64_t column, int row) {
    return static_cast<unsigned>(column >> (56 - 8 * row)) & 0xff;
}

// One round of P or Q from in to out; in holds the state with the round constant already added.
template <bool kIsQ>
inline void MixRound(const uint64_t* in, uint64_t* out) {
    constexpr const int* shift = kIsQ ? kShiftQ : kShiftP;
#pragma GCC unroll 16
    for (size_t j = 0; j < kColumns; ++j) {
        uint64_t column = 0;
#pragma GCC unroll 8
        for (int i = 0; i < 8; ++i) column ^= kTables[i][Row(in[(j + shift[i]) % kColumns], i)];
        out[j] = column;
    }
}

template <bool kIsQ>
inline void AddRoundConstant(uint64_t* state, int round) {
#pragma GCC unroll 16
    for (size_t j = 0; j < kColumns; ++j) {
        const uint64_t c = (j << 4) ^ static_cast<uint64_t>(round);
        state[j] ^= kIsQ ? ~c : c << 56;
    }
}

template <bool kIsQ>
void Permute(uint64_t* state) {
    uint64_t other[kColumns];
    for (int round = 0; round < kRounds; round += 2) {
        AddRoundConstant<kIsQ>(state, round);
        MixRound<kIsQ>(state, other);
        AddRoundConstant<kIsQ>(other, round + 1);
        MixRound<kIsQ>(other, state);
    }
}

// chain = P(chain ^ m) ^ Q(m) ^ chain.
void Compress(uint64_t* chain, const uint8_t* block) {
    uint64_t p[kColumns];
    uint64_t q[kColumns];
    for (size_t j = 0; j < kColumns; ++j) {
        q[j] = LoadBe64(block + 8 * j);
        p[j] = chain[j] ^ q[j];
    }
    Permute<false>(p);
    Permute<true>(q);
    for (size_t j = 0; j < kColumns; ++j) chain[j] ^= p[j] ^ q[j];
}

// Digest: the last half of P(chain) ^ chain.
void Output(const uint64_t* chain, uint8_t* digest) {
    uint64_t x[kColumns];
    std::memcpy(x, chain, sizeof(x));
    Permute<false>(x);
    for (size_t j = kColumns / 2; j < kColumns; ++j)
        StoreBe64(digest + 8 * (j - kColumns / 2), x[j] ^ chain[j]);
}

void InitChain(uint64_t* chain) {
    std::memset(chain, 0, kColumns * sizeof(uint64_t));
    chain[kColumns - 1] = uint64_t{kDigest512Size * 8};  // output size in bits, closing the IV
}

}  // namespace

void Groestl512::Init() {
    InitChain(chain_);
    buffered_ = 0;
    blocks_ = 0;
}

void Groestl512::Update(const uint8_t* data, size_t size) {
    FeedBlocks(buffer_, buffered_, data, size, [this](const uint8_t* block) {
        Compress(chain_, block);
        ++blocks_;
    });
}

void Groestl512::Final(uint8_t* digest) {
    // 0x80, zeros, then the count of padded blocks; one more block when the count does not fit.
    buffer_[buffered_] = 0x80;
    uint64_t count = blocks_ + 1;
    if (buffered_ + 1 > kBlockSize - kLengthSize) {
        std::memset(buffer_ + buffered_ + 1, 0, kBlockSize - buffered_ - 1);
        Compress(chain_, buffer_);
        std::memset(buffer_, 0, kBlockSize - kLengthSize);
        ++count;
    } else {
        std::memset(buffer_ + buffered_ + 1, 0, kBlockSize - kLengthSize - buffered_ - 1);
    }
    StoreBe64(buffer_ + kBlockSize - kLengthSize, count);
    Compress(chain_, buffer_);
    Output(chain_, digest);
}

void Groestl512Digest(const uint8_t* data, size_t size, uint8_t* digest) {
    if (size != kValueSize) {
        StreamedDigest<Groestl512>(data, size, digest);
        return;
    }
    // The value pads into exactly one block: no buffering.
    uint8_t block[kBlockSize] = {};
    std::memcpy(block, data, size);
    block[size] = 0x80;
    block[kBlockSize - 1] = 1;
    uint64_t chain[kColumns];
    InitChain(chain);
    Compress(chain, block);
    Output(chain, digest);
}

}  // namespace tevrin::vexlo
