/*
 * Tests the lookup of the timestamp that opens a block's difficulty period, and the next-target
 * calculation built on it. Blocks go into a fake store through Put, and the lookup fetches that
 * store through a callback and caches what it reads. Cached values outlive a change in the store,
 * so the order of Put, Read and DropAbove calls decides what the cache tests see.
 */
#include "mint/blockchain/prev288_block_timestamp.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "core/sys/settings.hpp"
#include "mint/difficulty/next_target.hpp"
#include "support/block_builder.hpp"
#include "support/fake_block_store.hpp"
#include "support/keys.hpp"
#include "support/ledger_test.hpp"

namespace tevrin::mint::blockchain {
namespace {

constexpr uint64_t kGenesisTime = 1549250700;  // Unix seconds

// Blocks are spaced 300 seconds apart, so a period of 288 blocks spans 86400 seconds: TimeOf(288)
// is kGenesisTime + 86400.
uint64_t TimeOf(uint64_t height) { return kGenesisTime + height * 300; }

class Prev288BlockTimestampTest : public ::testing::Test {
  protected:
    // The settings are global and one test changes retarget_interval, so they are reset both
    // before and after each test.
    Prev288BlockTimestampTest() { testing::ResetSettings(); }
    ~Prev288BlockTimestampTest() override { testing::ResetSettings(); }

    // Stores block `height` dated `timestamp`.
    void Put(uint64_t height, uint64_t timestamp) {
        auto block =
            testing::MakeBlock(height, {testing::MakeCoinbase(testing::TestAddress(1))}, {}, timestamp);
        store_.PutBlockBytes(height, block->Hash(), block->Serialize().value());
    }
    // A failed lookup is recorded as a test failure and gives 0, so the calling test carries on to
    // its remaining checks.
    uint64_t Read(uint64_t height) {
        auto ts = lookup_.ReadPrev288BlockTimestamp(height);
        EXPECT_TRUE(ts.ok()) << height << ": " << ts.error().text();
        return ts.ok() ? *ts : 0;
    }

    testing::FakeBlockStore store_;
    Prev288BlockTimestamp lookup_{kGenesisTime, [this] { return &store_; }};
};

TEST_F(Prev288BlockTimestampTest, PeriodStarts) {
    for (uint64_t h : {288u, 576u, 864u}) Put(h, TimeOf(h));
    struct Case {
        uint64_t height;
        uint64_t want;
    };
    // A period's last block still belongs to the start before it: 576 gives block 288's time, and
    // only 577 moves on to block 576.
    std::vector<Case> cases = {
        {1, kGenesisTime},  {288, kGenesisTime}, {289, TimeOf(288)}, {576, TimeOf(288)},
        {577, TimeOf(576)}, {864, TimeOf(576)},  {865, TimeOf(864)},
    };
    for (const auto& c : cases) EXPECT_EQ(Read(c.height), c.want) << c.height;
}

TEST_F(Prev288BlockTimestampTest, FailuresAreReturned) {
    // Height 600 lies in the period opened by block 576, which was never stored.
    auto missing = lookup_.ReadPrev288BlockTimestamp(600);
    EXPECT_FALSE(missing.ok());
    Prev288BlockTimestamp without_store(kGenesisTime, [] { return nullptr; });
    EXPECT_FALSE(without_store.ReadPrev288BlockTimestamp(600).ok());
    // Height 200 is in the first period, whose start is the genesis time given to the constructor,
    // so no store is needed.
    EXPECT_EQ(without_store.ReadPrev288BlockTimestamp(200).value(), kGenesisTime);
}

TEST_F(Prev288BlockTimestampTest, CacheKeepsReadsUntilARollbackDropsThem) {
    Put(288, TimeOf(288));
    Put(576, TimeOf(576));
    EXPECT_EQ(Read(300), TimeOf(288));
    EXPECT_EQ(Read(600), TimeOf(576));
    // Another branch replaces both blocks; the cached values stand until a rollback drops them.
    Put(288, TimeOf(288) + 7);
    Put(576, TimeOf(576) + 7);
    EXPECT_EQ(Read(600), TimeOf(576));
    lookup_.DropAbove(288);  // rolled back to 288: the period opened by 576 is gone, 288's stays
    EXPECT_EQ(Read(600), TimeOf(576) + 7);
    EXPECT_EQ(Read(300), TimeOf(288));
    // Dropping above 287 also removes the entry of block 288, so the next read sees the
    // replacement.
    lookup_.DropAbove(287);
    EXPECT_EQ(Read(300), TimeOf(288) + 7);
}

TEST_F(Prev288BlockTimestampTest, CacheIsEmptiedPastItsLimit) {
    core::sys::GlobalSettings().retarget_interval = 1;  // every block opens a period
    for (uint64_t h = 1; h <= Prev288BlockTimestamp::kCacheLimit + 3; ++h) Put(h, TimeOf(h));
    // Reads heights 3 to kCacheLimit + 3, each with its own period start, which leaves kCacheLimit
    // + 1 entries.
    for (uint64_t h = 2; h <= Prev288BlockTimestamp::kCacheLimit + 2; ++h) EXPECT_EQ(Read(h + 1), TimeOf(h));
    EXPECT_EQ(lookup_.CachedCount(), Prev288BlockTimestamp::kCacheLimit + 1);
    // One more new period start finds the cache over its limit: it is cleared first, and only this
    // value remains.
    EXPECT_EQ(Read(Prev288BlockTimestamp::kCacheLimit + 4), TimeOf(Prev288BlockTimestamp::kCacheLimit + 3));
    EXPECT_EQ(lookup_.CachedCount(), 1u);
}

TEST_F(Prev288BlockTimestampTest, NextDifficultyTakesThePeriodStartOnlyAtARetarget) {
    Put(288, TimeOf(288));
    struct Case {
        uint64_t last_height;
        uint64_t last_time;
        uint64_t period_start;
    };
    // A retarget falls where the next height is a multiple of 288: 287 and 575 lead to 288 and
    // 576, while 300 leads to 301.
    std::vector<Case> cases = {
        {287, kGenesisTime + 86400 / 2, kGenesisTime},  // next 288: the genesis opens the period
        {575, TimeOf(288) + 86400 * 2, TimeOf(288)},
        {300, TimeOf(300), 0},
    };
    for (const auto& c : cases) {
        auto last = testing::MakeBlock(c.last_height, {testing::MakeCoinbase(testing::TestAddress(1))}, {},
                                       c.last_time);
        last->SetDifficulty(0xF0800000);
        auto got = lookup_.CalculateNextDiffculty(*last);
        ASSERT_TRUE(got.ok()) << got.error().text();
        const auto want = difficulty::CalculateNextTarget(0xF0800000, c.last_height + 1, c.period_start,
                                                          c.last_time, 300, 288);
        EXPECT_EQ(got->compact, want.compact) << c.last_height;
        EXPECT_EQ(got->target, want.target) << c.last_height;
    }
}

}  // namespace
}  // namespace tevrin::mint::blockchain
