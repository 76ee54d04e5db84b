// The block miner with the local processor back end mining into a real engine on a temporary folder.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "core/fields/amount.hpp"
#include "miner/localcpu/full_node_pow_wrap.hpp"
#include "miner/miner/miner.hpp"
#include "miner/miner/miner_fakes.hpp"
#include "mint/blockchain/block_chain_config.hpp"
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

TEST(MinerWithEngine, MinesBlocksAtTheLowestDifficultyIntoTheChain) {
    tevrin::testing::ScratchDir dir;
    tevrin::testing::EngineChain chain(dir.path());
    mint::blockchain::BlockChainConfig config = chain.Config();
    config.Now = mint::blockchain::SystemNow;  // blocks need later timestamps than their parents
    ASSERT_FALSE(chain.OpenWith(config));
    ASSERT_EQ(chain.Height(), 0u);

    // The pool stays empty, so blocks hold no transfers and the log line checked below says "txs:
    // 0".
    fakes::FakePool pool;
    localcpu::FullNodePowWrap pow(localcpu::LocalCPUPowMasterConfig{2, false});
    MinerConfig miner_config;
    miner_config.Rewards = tevrin::testing::TestAddress(7);
    miner_config.CoinbaseMessage = "tevrin test";

    ::testing::internal::CaptureStdout();
    uint64_t height = 0;
    {
        // The inner scope destroys the miner before the height and the captured output are read,
        // so both describe the same finished run.
        Miner miner(miner_config);
        miner.SetBlockChain(&chain.engine());
        miner.SetTxPool(&pool);
        miner.SetPowServer(&pow);
        // Subscribed before mining starts, so that the miner hears of every block inserted from
        // the first one on.
        chain.engine().SubscribeValidatedBlockOnInsert(miner.NewBlockOnInsertCh());
        ASSERT_FALSE(miner.Start());
        ASSERT_FALSE(miner.StartMining());
        // Below height 28,800 a found block waits a second before it is inserted.
        EXPECT_TRUE(fakes::Eventually([&] { return chain.Height() >= kBlocks; }, 60s));
    }
    height = chain.Height();
    const std::string out = ::testing::internal::GetCapturedStdout();
    ASSERT_GE(height, kBlocks) << out;
    EXPECT_EQ(Count(out, "[Miner Error]"), 0u) << out;
    // The chain began at height 0 and only this miner adds to it, so there must be one success
    // line for each height.
    EXPECT_EQ(Count(out, "[⬤◆◆] Successfully mined a block height: "), height) << out;
    EXPECT_NE(out.find("Successfully mined a block height: 5, txs: 0"), std::string::npos) << out;

    // Every block paid its reward to the configured address.
    auto balance = chain.engine().State()->Balance(tevrin::testing::TestAddress(7));
    ASSERT_TRUE(balance.ok()) << balance.error().text();
    ASSERT_TRUE(balance->has_value());
    // Each block pays one unit of 248, so a chain of height 6 must leave a balance of 6 such
    // units.
    EXPECT_EQ((*balance)->Tevrin.GetValue(),
              core::fields::NewAmountByUnit248(static_cast<int64_t>(height)).GetValue());
    // Starts at 1 because height 0 was there before any mining.
    for (uint64_t h = 1; h <= height; ++h) {
        auto hash = chain.engine().State()->BlockStore()->ReadBlockHashByHeight(h);
        EXPECT_TRUE(hash.ok()) << h;
    }
}

}  // namespace
}  // namespace tevrin::miner::miner
