// A writer process appends blocks of balance transfers through the chain state and the block store, in
// batches committed together as the engine commits a peer's answer, and is killed at random moments;
// after every kill the stores are reopened and the chain state must be exactly what its stored blocks
// imply, at its own height and after the blocks the store holds beyond it have been applied again, and
// both stores must end on a whole batch.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "core/blocks/parse_block.hpp"
#include "core/stores/balance.hpp"
#include "support/block_builder.hpp"
#include "support/child_test.hpp"
#include "support/disk_chain.hpp"
#include "support/keys.hpp"
#include "support/mem_chain_state.hpp"
#include "support/scratch_dir.hpp"

namespace tevrin::chain::chainstatev2 {
namespace {

using core::interfaces::BlockPtr;
using core::sys::Bytes;
using testing::DiskChain;

constexpr const char* kFolderVariable = "TEVRIN_CHAIN_KILL_FOLDER";
constexpr const char* kWriterTest = "ChainStateKillWriter.DISABLED_AppendBlocksUntilKilled";
constexpr int kAccounts = 4;
constexpr int kKills = 32;
constexpr int kMinRunMillis = 5;    // milliseconds
constexpr int kMaxRunMillis = 120;  // milliseconds
constexpr uint64_t kMaxBatch = 6;   // blocks committed together, at most

const core::account::Account& Account(int i) {
    static const std::vector<core::account::Account> accounts = [] {
        std::vector<core::account::Account> all;
        for (int k = 0; k < kAccounts; ++k) all.push_back(testing::TestAccount(k));
        return all;
    }();
    return accounts[i];
}

// Block `height` on top of `prev`, the same in the writer and the checker: a coinbase to one account
// in turn and, from height 2, a transfer from the previous block's miner to another account.
BlockPtr BlockAt(uint64_t height, const BlockPtr& prev) {
    std::vector<core::interfaces::TransactionPtr> trs{
        testing::MakeCoinbase(Account(height % kAccounts).Address)};
    if (height >= 2) {
        const auto amount =
            core::fields::NewAmountFromFinString(fmt::format("ㄜ{}:244", height % 7 + 1)).value();
        const auto fee = core::fields::NewAmountFromFinString("ㄜ1:244").value();
        trs.push_back(testing::MakeTransfer(Account((height - 1) % kAccounts),
                                            Account((height + 1) % kAccounts).Address, amount, fee,
                                            testing::kTestTimestamp + height));
    }
    return testing::MakeBlock(height, std::move(trs), prev->Hash(), prev->GetTimestamp() + 300);
}

// The number of blocks the writer commits together from `height` on.
uint64_t BatchFrom(uint64_t height) { return 1 + height % kMaxBatch; }

// Applies the stored blocks above the state's height again, as the engine does at open.
void BringInLine(DiskChain& chain) {
    auto mismatch = chain.state->StoredHeightMismatch();
    ASSERT_TRUE(mismatch.ok()) << mismatch.error().text();
    if (!mismatch->has_value()) return;
    ASSERT_GT((*mismatch)->store, (*mismatch)->state) << "the block store lost blocks the state applied";
    for (uint64_t h = (*mismatch)->state + 1; h <= (*mismatch)->store; ++h) {
        auto bytes = chain.store->ReadBlockBytesByHeight(h, 0);
        ASSERT_TRUE(bytes.ok()) << bytes.error().text();
        auto block = core::blocks::ParseBlock(bytes->second, 0);
        ASSERT_TRUE(block.ok()) << h << ": " << block.error().text();
        ASSERT_FALSE(testing::ApplyAndCommit(*chain.state, block->first));
    }
}

// Run only as the child of the test below, which names the folder in the environment.
TEST(ChainStateKillWriter, DISABLED_AppendBlocksUntilKilled) {
    const char* folder = std::getenv(kFolderVariable);
    if (folder == nullptr) GTEST_SKIP() << "runs as the kill test's child";
    auto opened = DiskChain::Open(folder);
    ASSERT_TRUE(opened.ok()) << opened.error().text();
    DiskChain chain = std::move(*opened);
    BringInLine(chain);
    BlockPtr tip = chain.state->ReadLastestBlockHeadAndMeta().value();
    for (;;) {
        const uint64_t batch = BatchFrom(tip->GetHeight() + 1);
        for (uint64_t i = 0; i < batch; ++i) {
            BlockPtr next = BlockAt(tip->GetHeight() + 1, tip);
            ASSERT_FALSE(testing::ApplyAndStage(*chain.state, next));
            tip = next;
        }
        ASSERT_FALSE(chain.state->WriteStaged());
        ASSERT_FALSE(chain.state->Publish());
    }
}

// Whether a writer that started on `from` can have stopped with a store (or a state) at `top`: it is
// `from` or the end of one of the writer's batches.
bool EndsABatch(uint64_t from, uint64_t top) {
    uint64_t end = from;
    while (end < top) end += BatchFrom(end + 1);
    return end == top;
}

// The ledger the stored blocks imply, applied in memory.
class Model {
  public:
    void Apply(const BlockPtr& block) {
        auto child = state_->ForkMem();
        child->SetPendingBlockHeight(block->GetHeight());
        ASSERT_FALSE(block->WriteinChainState(*child));
        child->Merge();
        ++height_;
    }
    uint64_t height() const { return height_; }

    // The state's balances and supply equal the model's.
    void Expect(ChainState& state, const std::string& when) {
        SCOPED_TRACE(when + " at height " + std::to_string(height_));
        auto latest = state.ReadLastestBlockHeadAndMeta();
        ASSERT_TRUE(latest.ok()) << latest.error().text();
        EXPECT_EQ((*latest)->GetHeight(), height_);
        for (int i = 0; i < kAccounts; ++i) {
            auto got = state.Balance(Account(i).Address);
            ASSERT_TRUE(got.ok()) << got.error().text();
            EXPECT_EQ(core::sys::ToHex((*got)->Serialize().value()),
                      core::sys::ToHex(state_->BalanceOf(Account(i).Address).Serialize().value()))
                << "account " << i;
        }
        auto supply = state.ReadTotalSupply();
        ASSERT_TRUE(supply.ok()) << supply.error().text();
        EXPECT_EQ(supply->Serialize(), state_->ReadTotalSupply()->Serialize());
    }

  private:
    std::shared_ptr<testing::MemChainState> state_ = std::make_shared<testing::MemChainState>();
    uint64_t height_ = 0;
};

TEST(ChainStateKill, StateMatchesTheStoredBlocksAfterEveryKill) {
    testing::ScratchDir dir;
    const std::string folder = dir / "data";
    const std::string log = dir / "writer.log";
    ASSERT_EQ(::setenv(kFolderVariable, folder.c_str(), 1), 0);
    std::mt19937 random(20261226);  // fixed, so a failure repeats
    std::uniform_int_distribution<int> run_millis(kMinRunMillis, kMaxRunMillis);

    Model model;
    std::vector<core::fields::Bytes32> hashes;  // of the stored blocks, by height - 1
    BlockPtr tip = testing::TestGenesis();
    int replays = 0;
    for (int kill = 0; kill < kKills; ++kill) {
        SCOPED_TRACE("kill " + std::to_string(kill));
        const pid_t pid = testing::StartChildTest(kWriterTest, log);
        ASSERT_GT(pid, 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(run_millis(random)));
        ASSERT_EQ(::kill(pid, SIGKILL), 0);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the writer ended by itself:\n"
                                                                        << testing::ReadTextFile(log);

        auto opened = DiskChain::Open(folder);
        ASSERT_TRUE(opened.ok()) << opened.error().text();
        DiskChain chain = std::move(*opened);
        const uint64_t started = hashes.size();  // the writer began on a state in line with its store
        // Blocks stored earlier stay as they were.
        for (uint64_t h = 1; h <= hashes.size(); ++h) {
            auto hash = chain.store->ReadBlockHashByHeight(h);
            ASSERT_TRUE(hash.ok() && hash->has_value()) << "block " << h << " lost";
            ASSERT_EQ(**hash, hashes[h - 1]) << "block " << h << " changed";
        }
        // The state at its own height: every block below it applied, nothing of a later one.
        const uint64_t state_height = chain.state->ReadLastestBlockHeadAndMeta().value()->GetHeight();
        std::vector<BlockPtr> beyond;
        for (uint64_t h = hashes.size() + 1;; ++h) {
            auto bytes = chain.store->ReadBlockBytesByHeight(h, 0);
            ASSERT_TRUE(bytes.ok()) << bytes.error().text();
            if (bytes->second.empty()) break;
            auto block = core::blocks::ParseBlock(bytes->second, 0);
            ASSERT_TRUE(block.ok()) << "block " << h << ": " << block.error().text();
            ASSERT_EQ(block->first->Hash(), BlockAt(h, tip)->Hash()) << "block " << h;
            tip = block->first;
            hashes.push_back(tip->Hash());
            beyond.push_back(tip);
        }
        ASSERT_LE(state_height, hashes.size());
        ASSERT_GE(state_height, model.height());
        EXPECT_TRUE(EndsABatch(started, hashes.size())) << "the block store holds part of a batch";
        EXPECT_TRUE(EndsABatch(started, state_height)) << "the chain state holds part of a batch";
        for (const BlockPtr& block : beyond) {
            if (block->GetHeight() > state_height) break;
            model.Apply(block);
        }
        model.Expect(*chain.state, "as reopened");
        // Then in line with the block store.
        if (state_height < hashes.size()) ++replays;
        BringInLine(chain);
        for (const BlockPtr& block : beyond) {
            if (block->GetHeight() > state_height) model.Apply(block);
        }
        model.Expect(*chain.state, "brought in line");
        chain.Close();
        if (::testing::Test::HasFatalFailure()) return;
    }
    ::unsetenv(kFolderVariable);
    std::printf(
        "[ kill test ] %d kills, %zu blocks stored, %d reopenings found the state behind its blocks\n",
        kKills, hashes.size(), replays);
    EXPECT_GT(hashes.size(), static_cast<size_t>(kKills));
}

}  // namespace
}  // namespace tevrin::chain::chainstatev2
