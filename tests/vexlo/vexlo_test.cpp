#include "vexlo/vexlo.hpp"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstring>
#include <vector>

#include "core/sys/bytes.hpp"
#include "vexlo/hashes/sha3_256.hpp"
#include "vexlo/selector.hpp"

namespace tevrin::vexlo {
namespace {

using core::sys::ToHex;

Hash32 Pattern(uint8_t seed) {
    Hash32 value;
    for (size_t i = 0; i < value.size(); ++i) value[i] = static_cast<uint8_t>(seed + 37 * i);
    return value;
}

// First half of one 64-byte digest.
Hash32 FirstHalf(Digest512Fn digest, const Hash32& value) {
    uint8_t out[kDigest512Size];
    digest(value.data(), value.size(), out);
    Hash32 half;
    std::memcpy(half.data(), out, half.size());
    return half;
}

TEST(Vexlo, BlockRounds) {
    const std::vector<std::pair<uint64_t, int>> cases = {
        {0, 1},       {49999, 1},   {50000, 2},     {99999, 2},
        {749999, 15}, {750000, 16}, {10000000, 16}, {UINT64_MAX, 16},
    };
    for (const auto& [height, rounds] : cases) EXPECT_EQ(BlockRounds(height), rounds) << "height " << height;
}

// Only the low four bits of byte 28 pick the function.
TEST(Vexlo, ByteTwentyEightSelects) {
    struct Case {
        uint8_t byte28;
        Digest512Fn digest;
        const char* name;
    };
    const std::vector<Case> cases = {
        {0x3f, Sha512Digest, "SHA-512"},
        {0x0e, WhirlpoolDigest, "Whirlpool"},
        {0xf0, Blake512Digest, "BLAKE-512"},
        {0x97, CubeHash512Digest, "CubeHash-512"},
    };
    for (const auto& c : cases) {
        Hash32 value = Pattern(c.byte28);
        value[kSelectorByte] = c.byte28;
        EXPECT_EQ(ToHex(HashVEXLO(1, value)), ToHex(FirstHalf(c.digest, value))) << c.name;
    }
}

TEST(Vexlo, RoundsChainOnTheFirstHalf) {
    const Hash32 value = Pattern(5);
    const Hash32 first = FirstHalf(kSelectorTable[SelectorIndex(value.data())].digest, value);
    const Hash32 second = FirstHalf(kSelectorTable[SelectorIndex(first.data())].digest, first);
    EXPECT_EQ(ToHex(HashVEXLO(1, value)), ToHex(first));
    EXPECT_EQ(ToHex(HashVEXLO(2, value)), ToHex(second));
    for (int rounds : {0, -1, -100}) EXPECT_EQ(ToHex(HashVEXLO(rounds, value)), ToHex(value)) << rounds;

    // The output may be the input's own buffer.
    Hash32 in_place = value;
    vexlo_hash(2, in_place.data(), in_place.data());
    EXPECT_EQ(ToHex(in_place), ToHex(second));
}

class NonceSearchTest : public ::testing::Test {
  protected:
    static constexpr uint64_t kHeight = 0;  // one round keeps the searches short

    NonceSearchTest() {
        for (size_t i = 0; i < stuff_.size(); ++i) stuff_[i] = static_cast<uint8_t>(3 * i + 1);
    }

    // The block hash with nonce n written as the search writes it.
    Hash32 HashAt(uint32_t n, uint64_t height = kHeight) const {
        auto stuff = stuff_;
        for (size_t i = 0; i < 4; ++i) stuff[kNonceOffset + i] = static_cast<uint8_t>(n >> (8 * i));
        return CalculateBlockHash(height, stuff);
    }

    NonceSearchResult Search(uint32_t first, uint32_t end, const Hash32& target, bool power = false) const {
        return MinerNonceHashVEXLO(kHeight, power, stop_, first, end, target, stuff_);
    }

    static std::array<uint8_t, 4> Le(uint32_t n) {
        return {static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n >> 16),
                static_cast<uint8_t>(n >> 24)};
    }

    // The 32-byte big-endian number one above `hash` (hash is not all 0xff).
    static Hash32 PlusOne(Hash32 hash) {
        for (size_t i = hash.size(); i-- > 0;)
            if (++hash[i] != 0) break;
        return hash;
    }

    std::array<uint8_t, kBlockStuffSize> stuff_;
    std::atomic<uint8_t> stop_{0};
    const Hash32 kZero{};
};

TEST_F(NonceSearchTest, EmptyRangeTriesNothing) {
    const auto r = Search(77, 77, PlusOne(HashAt(77)));
    EXPECT_EQ(r.stop_kind, StopKind::kExhausted);
    EXPECT_FALSE(r.success);
    EXPECT_EQ(r.nonce, Le(77));
    EXPECT_EQ(r.hash, kZero);
}

TEST_F(NonceSearchTest, TargetIsStrict) {
    const uint32_t n = 4242;
    const Hash32 hash = HashAt(n);

    const auto equal = Search(n, n + 1, hash);
    EXPECT_EQ(equal.stop_kind, StopKind::kExhausted);
    EXPECT_FALSE(equal.success);
    EXPECT_EQ(equal.nonce, Le(n + 1));
    EXPECT_EQ(equal.hash, hash);

    const auto above = Search(n, n + 1, PlusOne(hash));
    EXPECT_EQ(above.stop_kind, StopKind::kFound);
    EXPECT_TRUE(above.success);
    EXPECT_EQ(above.nonce, Le(n));
    EXPECT_EQ(above.hash, hash);
}

// With the target just above the smallest hash of a range, only that nonce qualifies.
TEST_F(NonceSearchTest, FindsTheNonceBelowTarget) {
    const uint32_t first = 100, end = 140;
    uint32_t best = first;
    for (uint32_t n = first; n < end; ++n)
        if (HashAt(n) < HashAt(best)) best = n;
    for (bool power : {false, true}) {
        const auto r = Search(first, end, PlusOne(HashAt(best)), power);
        EXPECT_EQ(r.stop_kind, StopKind::kFound) << "power " << power;
        EXPECT_TRUE(r.success);
        EXPECT_EQ(r.nonce, Le(best));
        EXPECT_EQ(r.hash, HashAt(best));
    }
    // In power-hash mode a range without success still reports its best nonce and hash.
    const auto power = Search(first, end, kZero, true);
    EXPECT_EQ(power.stop_kind, StopKind::kExhausted);
    EXPECT_FALSE(power.success);
    EXPECT_EQ(power.nonce, Le(best));
    EXPECT_EQ(power.hash, HashAt(best));
}

TEST_F(NonceSearchTest, ExhaustionReportsTheEndAndTheLastHash) {
    const auto r = Search(3, 8, kZero);
    EXPECT_EQ(r.stop_kind, StopKind::kExhausted);
    EXPECT_FALSE(r.success);
    EXPECT_EQ(r.nonce, Le(8));
    EXPECT_EQ(r.hash, HashAt(7));
}

// The flag is read only at multiples of 5000.
TEST_F(NonceSearchTest, StopFlagIsPolledEvery5000Nonces) {
    stop_ = 1;
    const auto from_one = Search(1, 20000, kZero);
    EXPECT_EQ(from_one.stop_kind, StopKind::kStopped);
    EXPECT_FALSE(from_one.success);
    EXPECT_EQ(from_one.nonce, Le(5000));
    EXPECT_EQ(from_one.hash, HashAt(4999));

    const auto from_zero = Search(0, 20000, kZero);
    EXPECT_EQ(from_zero.stop_kind, StopKind::kStopped);
    EXPECT_EQ(from_zero.nonce, Le(0));
    EXPECT_EQ(from_zero.hash, kZero);

    // Power-hash mode with nothing tried reports the untouched best hash, not a "perfect" zero one.
    const auto power = Search(10000, 20000, kZero, true);
    EXPECT_EQ(power.stop_kind, StopKind::kStopped);
    EXPECT_EQ(power.nonce, Le(10000));
    Hash32 none;
    none.fill(0xff);
    EXPECT_EQ(power.hash, none);

    const auto short_range = Search(5001, 9999, kZero);
    EXPECT_EQ(short_range.stop_kind, StopKind::kExhausted);
    EXPECT_EQ(short_range.nonce, Le(9999));
}

// The nonce goes into bytes 79..82 least significant first; the block's big-endian Nonce field then
// holds those bytes read the other way round.
TEST_F(NonceSearchTest, NonceBytes) {
    struct Case {
        uint32_t nonce;
        std::array<uint8_t, 4> bytes;
        uint32_t field;  // the block's Nonce field
    };
    const std::vector<Case> cases = {
        {1, {0x01, 0x00, 0x00, 0x00}, 16777216},
        {0x01020304, {0x04, 0x03, 0x02, 0x01}, 0x04030201},
        {0xfffffffe, {0xfe, 0xff, 0xff, 0xff}, 0xfeffffff},
    };
    Hash32 any;
    any.fill(0xff);
    for (const auto& c : cases) {
        const auto r = Search(c.nonce, c.nonce + 1, any);
        ASSERT_TRUE(r.success) << c.nonce;
        EXPECT_EQ(r.nonce, c.bytes) << c.nonce;
        const uint32_t field =
            uint32_t{r.nonce[0]} << 24 | uint32_t{r.nonce[1]} << 16 | uint32_t{r.nonce[2]} << 8 | r.nonce[3];
        EXPECT_EQ(field, c.field) << c.nonce;

        auto stuff = stuff_;
        std::memcpy(stuff.data() + kNonceOffset, c.bytes.data(), c.bytes.size());
        EXPECT_EQ(r.hash, CalculateBlockHash(kHeight, stuff)) << c.nonce;
    }
}

// The hash of a search is the block hash at the search's height, across the round boundaries.
TEST_F(NonceSearchTest, SearchHashesWithTheBlockRounds) {
    Hash32 any;
    any.fill(0xff);
    for (uint64_t height : {49999u, 50000u, 750000u}) {
        const auto r = MinerNonceHashVEXLO(height, false, stop_, 9, 10, any, stuff_);
        EXPECT_EQ(r.hash, HashAt(9, height)) << "height " << height;
    }
}

}  // namespace
}  // namespace tevrin::vexlo
