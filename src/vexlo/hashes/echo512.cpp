#include "vexlo/hashes/echo512.hpp"

#include <algorithm>
#include <cstring>

#include "vexlo/hashes/aes_round.hpp"
#include "vexlo/hashes/block_feed.hpp"
#include "vexlo/hashes/bytes_order.hpp"
#include "vexlo/hashes/counted_finish.hpp"

namespace tevrin::vexlo {
namespace {

constexpr size_t kBlockSize = Echo512::kBlockSize;
constexpr size_t kChainWords = Echo512::kChainWords;
constexpr size_t kStateWords = 16;  // 128-bit words: chaining value then message block
constexpr size_t kValueSize = 32;   // bytes: what the vexlo core hashes, one padded block
constexpr size_t kSizeAt = 110;     // bytes: digest size (2 bytes), then the bit length (16 bytes)
constexpr size_t kLengthAt = 112;   // bytes
constexpr int kRounds = 10;
constexpr uint32_t kDigestBits = kDigest512Size * 8;

using Word = uint32_t[4];

// Bits hashed, a 128-bit count; also the key of the first AES round of the first word.
struct Counter {
    uint64_t low;
    uint64_t high;
};

constexpr Counter kNoBits = {0, 0};

Counter BitsOf(uint64_t bytes) { return {bytes << 3, bytes >> 61}; }

// Doubles each of the four bytes of x in GF(2^8).
inline uint32_t Double4(uint32_t x) { return ((x & 0x7f7f7f7f) << 1) ^ (((x >> 7) & 0x01010101) * 0x1b); }

// Word i of the state moves to this place in the big ShiftRows (big-row i % 4 turns left by i % 4).
constexpr size_t ShiftedPlace(size_t i) { return 4 * ((i / 4 + 4 - i % 4) % 4) + i % 4; }

// AES MixColumns applied bytewise across the four words of big-column c.
inline void BigMixColumn(const Word* in, Word* out, size_t c) {
    for (size_t j = 0; j < 4; ++j) {
        const uint32_t a = in[c][j], b = in[c + 1][j], d = in[c + 3][j], cc = in[c + 2][j];
        const uint32_t all = a ^ b ^ cc ^ d;
        out[c][j] = Double4(a ^ b) ^ all ^ a;
        out[c + 1][j] = Double4(b ^ cc) ^ all ^ b;
        out[c + 2][j] = Double4(cc ^ d) ^ all ^ cc;
        out[c + 3][j] = Double4(d ^ a) ^ all ^ d;
    }
}

// One round: two AES rounds per word (the running key, then the zero salt), the big ShiftRows and the
// big MixColumns. With kEvenColumnsOnly only big-columns 0 and 2 are computed: the last round of the
// last block, of which only those reach the digest.
template <bool kEvenColumnsOnly>
inline void BigRound(Word* w, uint64_t& low, uint64_t& high) {
    Word shifted[kStateWords];
#pragma GCC unroll 16
    for (size_t i = 0; i < kStateWords; ++i) {
        if (!kEvenColumnsOnly || ShiftedPlace(i) / 4 % 2 == 0) {
            const uint32_t k[4] = {static_cast<uint32_t>(low), static_cast<uint32_t>(low >> 32),
                                   static_cast<uint32_t>(high), static_cast<uint32_t>(high >> 32)};
            Word t;
            AesRound(w[i], k, t);
            AesRound(t, shifted[ShiftedPlace(i)]);
        }
        if (++low == 0) ++high;
    }
    for (size_t c = 0; c < kStateWords; c += kEvenColumnsOnly ? 8 : 4) BigMixColumn(shifted, w, c);
}

// Compresses one block keyed by the bits hashed so far. For the last block only the chaining words
// that make the digest are computed.
template <bool kLastBlock>
void Compress(Word* chain, const uint8_t* block, const Counter& key) {
    Word w[kStateWords];
    std::memcpy(w, chain, kChainWords * sizeof(Word));
    for (size_t i = 0; i < kChainWords; ++i) {
        for (size_t j = 0; j < 4; ++j) w[kChainWords + i][j] = LoadLe32(block + 16 * i + 4 * j);
    }
    // The key runs on from word to word and round to round.
    uint64_t low = key.low, high = key.high;
    for (int round = 0; round < kRounds - 1; ++round) BigRound<false>(w, low, high);
    BigRound<kLastBlock>(w, low, high);
    constexpr size_t kKept = kLastBlock ? kDigest512Size / sizeof(Word) : kChainWords;
    for (size_t i = 0; i < kKept; ++i) {
        for (size_t j = 0; j < 4; ++j) {
            chain[i][j] ^= LoadLe32(block + 16 * i + 4 * j) ^ w[i][j] ^ w[i + kChainWords][j];
        }
    }
}

// Bytes 110..127 of the last block: the digest size in bits, then the message length in bits.
void WriteTrailer(uint8_t* block, const Counter& bits) {
    block[kSizeAt] = static_cast<uint8_t>(kDigestBits);
    block[kSizeAt + 1] = static_cast<uint8_t>(kDigestBits >> 8);
    StoreLe64(block + kLengthAt, bits.low);
    StoreLe64(block + kLengthAt + 8, bits.high);
}

void InitChain(Word* chain) {
    for (size_t i = 0; i < kChainWords; ++i)
        chain[i][0] = kDigestBits, chain[i][1] = chain[i][2] = chain[i][3] = 0;
}

// The finish's compression: only the last block computes just the words of the digest.
auto CompressInto(Word* chain) {
    return [chain](const uint8_t* block, const Counter& key, auto is_last) {
        Compress<decltype(is_last)::value>(chain, block, key);
    };
}

// Digest: the first four chaining words as stored.
void Output(const Word* chain, uint8_t* digest) {
    for (size_t i = 0; i < kDigest512Size / 4; ++i) StoreLe32(digest + 4 * i, chain[i / 4][i % 4]);
}

}  // namespace

void Echo512::Init() {
    InitChain(chain_);
    buffered_ = 0;
    hashed_ = 0;
}

void Echo512::Update(const uint8_t* data, size_t size) {
    FeedBlocks(buffer_, buffered_, data, size, [this](const uint8_t* block) {
        hashed_ += kBlockSize;
        Compress<false>(chain_, block, BitsOf(hashed_));
    });
}

void Echo512::Final(uint8_t* digest) {
    // A block that carries no message bits is keyed with zero.
    FinishCounted<kSizeAt>(buffer_, buffered_, BitsOf(hashed_ + buffered_), kNoBits, CompressInto(chain_),
                           WriteTrailer);
    Output(chain_, digest);
}

void Echo512Digest(const uint8_t* data, size_t size, uint8_t* digest) {
    if (size != kValueSize) {
        StreamedDigest<Echo512>(data, size, digest);
        return;
    }
    // The value pads into exactly one block: no buffering.
    uint8_t block[kBlockSize];
    std::memcpy(block, data, size);
    Word chain[kChainWords];
    InitChain(chain);
    FinishCounted<kSizeAt>(block, size, BitsOf(size), kNoBits, CompressInto(chain), WriteTrailer);
    Output(chain, digest);
}

}  // namespace tevrin::vexlo
