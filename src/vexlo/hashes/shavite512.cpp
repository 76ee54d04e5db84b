#include "vexlo/hashes/shavite512.hpp"

#include <algorithm>
#include <cstring>

#include "vexlo/hashes/aes_round.hpp"
#include "vexlo/hashes/block_feed.hpp"
#include "vexlo/hashes/bytes_order.hpp"
#include "vexlo/hashes/counted_finish.hpp"
#include "vexlo/hashes/shavite512_shared.hpp"

namespace tevrin::vexlo {
namespace {

constexpr size_t kBlockSize = Shavite512::kBlockSize;
constexpr size_t kChainWords = Shavite512::kChainWords;
constexpr size_t kValueSize = 32;   // bytes: what the vexlo core hashes, one padded block
constexpr size_t kTrailerAt = kShaviteTrailerAt;
constexpr int kRounds = kShaviteRounds;
constexpr size_t kRoundKeyWords = 32;                   // 32-bit words per round
constexpr size_t kKeyWords = kRounds * kRoundKeyWords;  // 448
constexpr uint32_t kDigestBits = kDigest512Size * 8;

static_assert(kChainWords == kShaviteChainWords);
constexpr const uint32_t (&kIv)[kChainWords] = kShaviteIv;

// Bits hashed, as four little-endian 32-bit words from the least significant.
struct Counter {
    uint32_t word[4];
};

constexpr Counter kNoBits = {{0, 0, 0, 0}};

Counter BitsOf(uint64_t bytes) {
    const uint64_t low = bytes << 3;
    const uint64_t high = bytes >> 61;
    return {{static_cast<uint32_t>(low), static_cast<uint32_t>(low >> 32), static_cast<uint32_t>(high),
             static_cast<uint32_t>(high >> 32)}};
}

// The four groups of expanded words that take the counter, with the counter word for each of the
// four words of the group; the fourth word is complemented as well.
struct CounterEntry {
    size_t at;
    int order[4];
};

constexpr CounterEntry kCounterEntries[4] = {
    {32, {0, 1, 2, 3}}, {164, {3, 2, 1, 0}}, {316, {2, 3, 0, 1}}, {440, {1, 0, 3, 2}}};

// Entry i lies in the key of round 4i + 1.
constexpr bool CounterEntriesInPlace() {
    for (size_t i = 0; i < 4; ++i) {
        if (kCounterEntries[i].at / kRoundKeyWords != 4 * i + 1) return false;
    }
    return true;
}
static_assert(CounterEntriesInPlace());

// Message expansion: the 32 block words are stretched to 448, 32 per round, alternately through AES
// rounds and XORs, with the counter folded in at four places (the fourth word complemented each time).
// Fills the words of round r (r >= 1) from those before.
inline void ExpandRoundKey(uint32_t* rk, int r, const Counter& counter) {
    const uint32_t* c = counter.word;
    const size_t start = r * kRoundKeyWords;
    if (r % 2 == 0) {
        for (size_t w = start; w < start + kRoundKeyWords; ++w) rk[w] = rk[w - 32] ^ rk[w - 7];
        return;
    }
    const CounterEntry* entry = r % 4 == 1 ? &kCounterEntries[r / 4] : nullptr;
    for (size_t u = start; u < start + kRoundKeyWords; u += 4) {
        const uint32_t in[4] = {rk[u - 31], rk[u - 30], rk[u - 29], rk[u - 32]};
        AesRound(in, rk + u - 4, rk + u);
        // The next group reads these words, so the counter goes in at once.
        if (entry != nullptr && u == entry->at) {
            for (int i = 0; i < 4; ++i) rk[u + i] ^= c[entry->order[i]];
            rk[u + 3] = ~rk[u + 3];
        }
    }
}

// F(x, k): four AES rounds, each after adding four key words. The two F of a round are independent, so
// they run side by side: out1 ^= F(x1, key[0..15]) and out2 ^= F(x2, key[16..31]).
inline void XorFPair(const uint32_t* x1, uint32_t* out1, const uint32_t* x2, uint32_t* out2,
                     const uint32_t* key) {
    uint32_t a1[4], b1[4], a2[4], b2[4];
    for (int i = 0; i < 4; ++i) a1[i] = x1[i] ^ key[i], a2[i] = x2[i] ^ key[16 + i];
    AesRound(a1, key + 4, b1);
    AesRound(a2, key + 20, b2);
    AesRound(b1, key + 8, a1);
    AesRound(b2, key + 24, a2);
    AesRound(a1, key + 12, b1);
    AesRound(a2, key + 28, b2);
    AesRound(b1, a1);
    AesRound(b2, a2);
    for (int i = 0; i < 4; ++i) out1[i] ^= a1[i], out2[i] ^= a2[i];
}

void Compress(uint32_t* chain, const uint8_t* block, const Counter& counter) {
    uint32_t rk[kKeyWords];
    for (size_t i = 0; i < kRoundKeyWords; ++i) rk[i] = LoadLe32(block + 4 * i);
    // Four parts of four words kept in place; round r updates part -r from part 1-r and part 2-r from
    // part 3-r (indices mod 4), which is the usual rotation (A, B, C, D) -> (D, A, B, C) unrolled.
    uint32_t part[4][4];
    std::memcpy(part, chain, sizeof(part));
    for (int r = 0; r < kRounds; ++r) {
        if (r > 0) ExpandRoundKey(rk, r, counter);
        const uint32_t* key = rk + r * kRoundKeyWords;
        const int a = (4 - r % 4) % 4;
        XorFPair(part[(a + 1) % 4], part[a], part[(a + 3) % 4], part[(a + 2) % 4], key);
    }
    // After 14 rounds part 2 is A.
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) chain[4 * i + j] ^= part[(i + 2) % 4][j];
    }
}

// Bytes 110..127 of the last block: the message length in bits, then the digest size in bits.
void WriteTrailer(uint8_t* block, const Counter& bits) {
    for (int i = 0; i < 4; ++i) StoreLe32(block + kTrailerAt + 4 * i, bits.word[i]);
    block[kBlockSize - 2] = static_cast<uint8_t>(kDigestBits);
    block[kBlockSize - 1] = static_cast<uint8_t>(kDigestBits >> 8);
}

// The finish's compression: every block alike.
auto CompressInto(uint32_t* chain) {
    return [chain](const uint8_t* block, const Counter& counter, auto) { Compress(chain, block, counter); };
}

void Output(const uint32_t* chain, uint8_t* digest) {
    for (size_t i = 0; i < kChainWords; ++i) StoreLe32(digest + 4 * i, chain[i]);
}

}  // namespace

void Shavite512::Init() {
    std::memcpy(chain_, kIv, sizeof(chain_));
    buffered_ = 0;
    hashed_ = 0;
}

void Shavite512::Update(const uint8_t* data, size_t size) {
    FeedBlocks(buffer_, buffered_, data, size, [this](const uint8_t* block) {
        hashed_ += kBlockSize;
        Compress(chain_, block, BitsOf(hashed_));
    });
}

void Shavite512::Final(uint8_t* digest) {
    // A block that carries no message bits is compressed with a zero counter.
    FinishCounted<kTrailerAt>(buffer_, buffered_, BitsOf(hashed_ + buffered_), kNoBits, CompressInto(chain_),
                              WriteTrailer);
    Output(chain_, digest);
}

void Shavite512Digest(const uint8_t* data, size_t size, uint8_t* digest) {
    if (size != kValueSize) {
        StreamedDigest<Shavite512>(data, size, digest);
        return;
    }
    // The value pads into exactly one block: no buffering.
    uint8_t block[kBlockSize];
    std::memcpy(block, data, size);
    uint32_t chain[kChainWords];
    std::memcpy(chain, kIv, sizeof(chain));
    FinishCounted<kTrailerAt>(block, size, BitsOf(size), kNoBits, CompressInto(chain), WriteTrailer);
    Output(chain, digest);
}

}  // namespace tevrin::vexlo
