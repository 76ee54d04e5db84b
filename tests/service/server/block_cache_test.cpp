/*
 * Exercises BlockCache::Load through a chain state backed by a fake store that counts whole-block
 * reads. The fixture saves heights 1 to 20 and sets the tip to 20. The tests then load heights and
 * compare the read count, which tells a hit from a miss, with Heights(), which shows what is kept
 * and in which order. gtest builds a new fixture for each test, so the counter and the cache start
 * empty.
 */
#include "service/server/block_cache.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "support/block_builder.hpp"
#include "support/fake_block_store.hpp"
#include "support/keys.hpp"
#include "support/mem_chain_state.hpp"

namespace tevrin::service::server {
namespace {

using testing::MakeBlock;
using testing::MakeCoinbase;
using testing::TestAddress;

// Counts the whole-block reads that a miss makes.
class CountingStore : public testing::FakeBlockStore {
  public:
    core::sys::Result<std::pair<core::sys::Bytes, core::sys::Bytes>> ReadBlockBytesByHeight(
        uint64_t height, uint32_t limit) override {
        ++reads;
        return FakeBlockStore::ReadBlockBytesByHeight(height, limit);
    }
    // Atomic because the concurrent test can reach the override from several threads.
    std::atomic<int> reads{0};
};

class BlockCacheTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_FALSE(state->SetBlockStore(&store));
        for (uint64_t h = 1; h <= 20; ++h) Store(h, 1);
        SetTip(20);
    }
    // A block at a height whose coinbase pays `coins`, so that two variants differ in hash.
    core::interfaces::BlockPtr Store(uint64_t height, uint8_t coins) {
        auto block = MakeBlock(height, {MakeCoinbase(TestAddress(1), coins)});
        // EXPECT and not ASSERT: a fatal assertion needs a function that returns void.
        EXPECT_FALSE(store.SaveBlockUniteTransactions(*block));
        return block;
    }
    void SetTip(uint64_t height) {
        ASSERT_FALSE(state->SetLastestBlockHeadAndMeta(MakeBlock(height, {MakeCoinbase(TestAddress(1))})));
    }
    uint64_t LoadHeight(uint64_t height) {
        auto got = cache.Load(*state, height);
        EXPECT_TRUE(got.ok()) << got.error().text();
        // 0 marks a failed load; the fixture stores no block at height 0, so it cannot match by
        // chance.
        return got.ok() ? (*got)->GetHeight() : 0;
    }

    // Declared before state, which is given its raw address, so that the store is destroyed after
    // the fixture's state pointer.
    CountingStore store;
    std::shared_ptr<testing::MemChainState> state = std::make_shared<testing::MemChainState>();
    BlockCache cache;
};

TEST_F(BlockCacheTest, KeepsTheFourNewestLoadsAndReadsOnlyOnAMiss) {
    for (uint64_t h : {10, 11, 12, 13, 14}) EXPECT_EQ(LoadHeight(h), h);
    EXPECT_EQ(cache.Heights(), (std::vector<uint64_t>{11, 12, 13, 14}));
    EXPECT_EQ(store.reads, 5);
    EXPECT_EQ(LoadHeight(12), 12u);
    EXPECT_EQ(store.reads, 5);  // a hit, and it does not move the entry
    EXPECT_EQ(cache.Heights(), (std::vector<uint64_t>{11, 12, 13, 14}));
    // Height 11 is evicted as the oldest load. Had the hit on 12 moved its entry, the order here
    // would be 13, 14, 12, 10.
    EXPECT_EQ(LoadHeight(10), 10u);
    EXPECT_EQ(store.reads, 6);
    EXPECT_EQ(cache.Heights(), (std::vector<uint64_t>{12, 13, 14, 10}));
}

TEST_F(BlockCacheTest, AboveTheTipFailsAndCachesNothing) {
    EXPECT_EQ(LoadHeight(20), 20u);
    auto got = cache.Load(*state, 21);
    ASSERT_FALSE(got.ok());
    EXPECT_EQ(got.error().text(), "block is not find.");
    EXPECT_EQ(cache.Heights(), (std::vector<uint64_t>{20}));
}

TEST_F(BlockCacheTest, ABlockReplacedByAForkIsNeverServed) {
    EXPECT_EQ(LoadHeight(15), 15u);
    // The second save at height 15 replaces the stored block, so the cached one still matches by
    // height but no longer by hash.
    const core::interfaces::BlockPtr replacement = Store(15, 2);
    auto got = cache.Load(*state, 15);
    ASSERT_TRUE(got.ok()) << got.error().text();
    EXPECT_EQ((*got)->HashFresh(), replacement->HashFresh());
    EXPECT_EQ(store.reads, 2);
    EXPECT_EQ(cache.Heights(), (std::vector<uint64_t>{15}));  // one entry per height
    // And the new one is a hit from now on.
    ASSERT_TRUE(cache.Load(*state, 15).ok());
    EXPECT_EQ(store.reads, 2);
}

TEST_F(BlockCacheTest, ConcurrentMissesOfOneHeightReadItOnce) {
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (int i = 0; i < 8; ++i) {
        threads.emplace_back([&] {
            auto got = cache.Load(*state, 7);
            if (!got.ok() || (*got)->GetHeight() != 7) ++failures;
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(failures, 0);
    // Threads that each missed on their own would push this up to 8.
    EXPECT_EQ(store.reads, 1);
}

}  // namespace
}  // namespace tevrin::service::server
