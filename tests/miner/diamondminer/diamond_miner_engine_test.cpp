// The diamond miner over the real engine on a test folder and the real pool: a find is submitted,
// validated by the engine and pooled; the block that carries it makes the engine publish the diamond,
// and the miner stops the run and searches the next number over that block.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/genesis/genesis.hpp"
#include "core/stores/diamond.hpp"
#include "core/sys/bytes.hpp"
#include "miner/diamondminer/diamond_miner.hpp"
#include "miner/diamondminer/scripted_search.hpp"
#include "miner/memtxpool/mem_tx_pool.hpp"
#include "support/engine_chain.hpp"
#include "support/found_diamond.hpp"
#include "support/keys.hpp"
#include "support/ledger_test.hpp"
#include "support/scratch_dir.hpp"
#include "vexlo/diamond.hpp"

namespace tevrin::miner::diamondminer {
namespace {

using namespace std::chrono_literals;
using core::interfaces::TransactionPtr;
using fakes::ScriptedSearch;
using fakes::SearchCall;
using fakes::Eventually;

// References to the shared fixture values, so this test and the fixture cannot drift apart.
constexpr const auto& kFoundName = testing::kFoundDiamondName;
constexpr const auto& kFoundNonce = testing::kFoundDiamondNonce;
constexpr int kFinder = testing::kFoundDiamondFinder;
constexpr uint64_t kBuilt = 4;  // the next block, 5, may hold a diamond
constexpr int64_t kWorkers = 2;

// Members are destroyed in reverse order, so the miner goes before the search, pool and chain it
// was given, and the chain goes before the folder it lives in.
class DiamondMinerEngineTest : public ::testing::Test {
  protected:
    // Runs before SetUp opens the chain, so the engine starts from reset settings.
    DiamondMinerEngineTest() { testing::ResetSettings(); }
    // TearDown has normally dropped the miner already; resetting an empty pointer again does
    // nothing.
    ~DiamondMinerEngineTest() override {
        miner.reset();
        testing::ResetSettings();
    }

    void SetUp() override {
        ASSERT_FALSE(chain.Open());
        auto built = chain.Build(kBuilt);
        ASSERT_TRUE(built.ok()) << built.error().text();
        // Moves the clock to the time of block 5, since the miner takes its time from the chain
        // here.
        chain.SetNow(testing::FixtureTime(kBuilt + 1));
        // The pool gets its chain before it is started.
        pool.SetBlockChain(&chain.engine());
        pool.Start();
    }
    void TearDown() override {
        // The miner holds a pointer to the engine, so it has to go before the chain closes.
        miner.reset();
        chain.Close();
    }

    testing::ScratchDir dir;
    testing::EngineChain chain{dir / "data"};
    memtxpool::MemTxPool pool;
    ScriptedSearch search;
    std::unique_ptr<DiamondMiner> miner;
};

// Follows one diamond from the find through the pool into block 5, and then the miner's restart on
// number 2.
TEST_F(DiamondMinerEngineTest, FindIsPooledAndTheNewDiamondRestartsOnTheNextNumber) {
    const core::fields::Bytes21 finder = testing::TestAddress(kFinder);
    const core::fields::Bytes32 genesis = core::genesis::GetGenesisBlock()->Hash();
    core::sys::Bytes nonce_bytes;
    ASSERT_TRUE(core::sys::FromHex(kFoundNonce, nonce_bytes));
    std::array<uint8_t, 8> nonce{};
    // Copies eight bytes, so the fixture's nonce has to spell at least that many.
    std::copy_n(nonce_bytes.begin(), nonce.size(), nonce.begin());
    // Diamond 1 has no predecessor, so the genesis hash stands in the place of the previous
    // diamond's block hash.
    const std::string result = vexlo::Diamond(1, genesis.bytes, nonce, finder.bytes, {}).result;
    // The engine validates the find for real, so the fixture must yield ten zeros followed by the
    // six-letter name.
    ASSERT_EQ(result, std::string(10, '0') + kFoundName);

    // Answers a single call, the one for counter 1 of number 1. The finding worker goes on with
    // another counter, so the find does not repeat.
    search.answer = [&](const SearchCall& call) -> std::optional<vexlo::DiamondSearchResult> {
        if (call.number == 1 && call.first == 1 && call.prev == genesis) return fakes::Found(nonce, result);
        return std::nullopt;
    };
    DiamondMinerConfig config;
    config.Supervene = kWorkers;
    config.FeeAccount = testing::TestAccount(kFinder);
    config.FeeAmount = core::fields::NewAmountFromFinString("ㄜ4:244").value();
    config.Rewards = finder;
    config.Continued = true;  // the run is still searching when the diamond arrives
    DiamondMinerOptions options;
    // Transactions are stamped with the chain's clock, not the system's.
    options.now = [this] { return chain.Now(); };
    options.first_run_delay = 0ms;
    options.search = search.Function();
    miner = std::make_unique<DiamondMiner>(config, options);
    miner->SetTxPool(&pool);
    miner->SetBlockChain(&chain.engine());
    // Without this subscription the engine's new diamond would not reach the miner, and it would
    // stay on number 1.
    chain.engine().SubscribeDiamondOnCreate(miner->NewDiamondBeFoundCh());

    // Starts before the miner does, so that its first lines are caught.
    fakes::CapturedStdout captured;
    ASSERT_FALSE(miner->Start());
    ASSERT_TRUE(Eventually([&] { return miner->CurrentSuccessMiningDiamondTx() != nullptr; }));
    const TransactionPtr trs = miner->CurrentSuccessMiningDiamondTx();
    EXPECT_EQ(pool.GetDiamondCreateTxs(0), std::vector<TransactionPtr>{trs});
    // Both workers are searching number 1 again after the find; this makes their later drop to
    // zero a sign of the restart.
    ASSERT_TRUE(Eventually([&] { return search.Active(1) == kWorkers; }));

    // Asks the pool for the next block, 5, the first one after the built chain that may hold a
    // diamond.
    const auto offered = pool.CopyTxsOrderByFeePurity(kBuilt + 1, 2000, 2000000);
    ASSERT_EQ(offered, std::vector<TransactionPtr>{trs});
    auto block = chain.Append(offered, testing::TestAddress(1));
    ASSERT_TRUE(block.ok()) << block.error().text();
    const core::fields::Bytes32 holder = (*block)->Hash();

    // The new run must be complete and the old one empty; either alone could be a passing state.
    ASSERT_TRUE(Eventually([&] { return search.Active(2) == kWorkers && search.Active(1) == 0; }));
    ASSERT_TRUE(Eventually([&] { return pool.GetDiamondCreateTxs(0).empty(); }));
    ASSERT_TRUE(Eventually([&] { return miner->LiveWorkers() == kWorkers; })) << "the old workers end";
    const std::string out = captured.Take();

    // Calls for number 2 must build on the block that holds diamond 1, not on genesis.
    for (const SearchCall& call : search.Calls()) {
        if (call.number != 2) continue;
        EXPECT_EQ(call.prev, holder);
        EXPECT_EQ(call.address, finder);
    }
    // The engine's state confirms that the block really gave the diamond to the reward address.
    auto owner = chain.engine().State()->Diamond(core::fields::Bytes6(core::sys::AsBytes(kFoundName)));
    ASSERT_TRUE(owner.ok() && owner->has_value());
    EXPECT_EQ((*owner)->Address, finder);

    EXPECT_NE(out.find("[Diamond Miner] Diamond 1 <AVSIAS> add to txpool, hx " + trs->Hash().ToHex() + ".\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("do diamond mining... number: 2, supervene: 2, start worker:"), std::string::npos);
    // The fee account's private key must not turn up in the printed output.
    EXPECT_EQ(out.find(config.FeeAccount.PrivateKey.ToHex()), std::string::npos);
}

}  // namespace
}  // namespace tevrin::miner::diamondminer
