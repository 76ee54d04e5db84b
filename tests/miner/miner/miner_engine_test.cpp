// The block miner with the local processor back end mining into a real engine on a temporary folder,
// and pausing while the engine's data folder is short of space.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "core/fields/amount.hpp"
#include "miner/localcpu/full_node_pow_wrap.hpp"
#include "miner/miner/miner.hpp"
#include "miner/miner/miner_fakes.hpp"
#include "mint/blockchain/block_chain_config.hpp"
#include "support/disk_full.hpp"
#include "support/engine_chain.hpp"
#include "support/keys.hpp"
#include "support/scratch_dir.hpp"

namespace tevrin::miner::miner {
namespace {

using namespace std::chrono_literals;

// The least number of blocks to wait for. Mining goes on until the miner is destroyed, so the
// final height may be greater.
constexpr uint64_t kBlocks = 5;

// Counts matches that do not overlap, since the search resumes behind each one: "aa" is found once
// in "aaa". The part must not be empty, or the search would never move forward.
size_t Count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
    return n;
}

// Opens the chain with the system clock: mined blocks need later timestamps than their parents.
void OpenAtSystemTime(tevrin::testing::EngineChain& chain) {
    mint::blockchain::BlockChainConfig config = chain.Config();
    config.Now = mint::blockchain::SystemNow;
    ASSERT_FALSE(chain.OpenWith(config));
}

// Wires the miner to the engine (fed its inserted blocks), the transaction pool and the back end.
void Wire(Miner& miner, tevrin::testing::EngineChain& chain, fakes::FakePool& pool,
          localcpu::FullNodePowWrap& pow) {
    miner.SetBlockChain(&chain.engine());
    miner.SetTxPool(&pool);
    miner.SetPowServer(&pow);
    chain.engine().SubscribeValidatedBlockOnInsert(miner.NewBlockOnInsertCh());
}

TEST(MinerWithEngine, MinesBlocksAtTheLowestDifficultyIntoTheChain) {
    tevrin::testing::ScratchDir dir;
    tevrin::testing::EngineChain chain(dir.path());
    ASSERT_NO_FATAL_FAILURE(OpenAtSystemTime(chain));
    ASSERT_EQ(chain.Height(), 0u);

    fakes::FakePool pool;
    localcpu::FullNodePowWrap pow(localcpu::LocalCPUPowMasterConfig{2, false});
    MinerConfig miner_config;
    miner_config.Rewards = tevrin::testing::TestAddress(7);
    miner_config.CoinbaseMessage = "tevrin test";

    ::testing::internal::CaptureStdout();
    uint64_t height = 0;
    {
        Miner miner(miner_config);
        Wire(miner, chain, pool, pow);
        ASSERT_FALSE(miner.Start());
        ASSERT_FALSE(miner.StartMining());
        // Below height 28,800 a found block waits a second before it is inserted.
        EXPECT_TRUE(fakes::Eventually([&] { return chain.Height() >= kBlocks; }, 60s));
    }
    height = chain.Height();
    const std::string out = ::testing::internal::GetCapturedStdout();
    ASSERT_GE(height, kBlocks) << out;
    EXPECT_EQ(Count(out, "[Miner Error]"), 0u) << out;
    EXPECT_EQ(Count(out, "[⬤◆◆] Successfully mined a block height: "), height) << out;
    EXPECT_NE(out.find("Successfully mined a block height: 5, txs: 0"), std::string::npos) << out;

    // Every block paid its reward to the configured address.
    auto balance = chain.engine().State()->Balance(tevrin::testing::TestAddress(7));
    ASSERT_TRUE(balance.ok()) << balance.error().text();
    ASSERT_TRUE(balance->has_value());
    EXPECT_EQ((*balance)->Tevrin.GetValue(),
              core::fields::NewAmountByUnit248(static_cast<int64_t>(height)).GetValue());
    for (uint64_t h = 1; h <= height; ++h) {
        auto hash = chain.engine().State()->BlockStore()->ReadBlockHashByHeight(h);
        EXPECT_TRUE(hash.ok()) << h;
    }
}

TEST(MinerWithEngine, MiningPausesWhileTheDataFolderIsShortOfSpace) {
    tevrin::testing::DiskFull disk;
    tevrin::testing::ScratchDir dir;
    tevrin::testing::EngineChain chain(dir.path());
    ASSERT_NO_FATAL_FAILURE(OpenAtSystemTime(chain));

    fakes::FakePool pool;
    localcpu::FullNodePowWrap pow(localcpu::LocalCPUPowMasterConfig{2, false});
    MinerConfig miner_config;
    miner_config.Rewards = tevrin::testing::TestAddress(7);

    ::testing::internal::CaptureStdout();
    uint64_t paused_at = 0;
    uint64_t resumed_at = 0;
    {
        Miner miner(miner_config);
        Wire(miner, chain, pool, pow);
        ASSERT_FALSE(miner.Start());
        ASSERT_FALSE(miner.StartMining());
        EXPECT_TRUE(fakes::Eventually([&] { return chain.Height() >= 1; }, 60s));
        disk.Set("space");
        paused_at = chain.Height();
        // Long enough for a miner that did not pause to find and offer blocks (each waits a second).
        std::this_thread::sleep_for(3500ms);
        resumed_at = chain.Height();
        disk.Clear();
        EXPECT_TRUE(fakes::Eventually([&] { return chain.Height() >= resumed_at + 2; }, 60s));
    }
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(resumed_at, paused_at) << out;
    EXPECT_EQ(Count(out, "[Miner] Mining paused: disk space of " + chain.Config().Datadir + " is below"), 1u)
        << out;
    EXPECT_EQ(Count(out, "[Miner] Mining goes on"), 1u) << out;
    // At most the block that was being mined when space ran short is offered and refused.
    EXPECT_LE(Count(out, "[Miner Error]"), 1u) << out;
}

}  // namespace
}  // namespace tevrin::miner::miner
