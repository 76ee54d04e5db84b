// Blocks inserted together: the same chain and the same first refusal as inserting them one by one,
// with one durable point for the lot (a constant count of synced writes), and readers and subscribers
// that see a batch only once it is stored, all of it at once.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "chain/statedomaindb/disk_sync.hpp"
#include "core/blocks/merkle.hpp"
#include "core/stores/balance.hpp"
#include "support/block_builder.hpp"
#include "support/block_mining.hpp"
#include "support/engine_chain.hpp"
#include "support/keys.hpp"
#include "support/ledger_test.hpp"
#include "support/scratch_dir.hpp"

namespace tevrin::mint::blockchain {
namespace {

using core::interfaces::BlockPtr;
using testing::FixtureTime;
using testing::TestAddress;

constexpr uint64_t kTop = 14;           // blocks of the reference chain
constexpr uint64_t kRetargetEvery = 4;  // blocks: so that the batches hold retargets
constexpr int kAccounts = 6;            // test accounts whose balances are compared

// What a chain's state says, as text: latest block, supply and the fixture accounts' balances.
std::string FiguresOf(BlockChain& engine) {
    auto state = engine.State();
    auto latest = state->ReadLastestBlockHeadAndMeta();
    if (!latest.ok()) return "latest: " + latest.error().text();
    std::string out = fmt::format("height {} {}", (*latest)->GetHeight(), (*latest)->Hash().ToHex());
    auto supply = state->ReadTotalSupply();
    out += " supply " + (supply.ok() ? core::sys::ToHex(supply->Serialize()) : supply.error().text());
    for (int i = 0; i < kAccounts; ++i) {
        auto balance = state->Balance(TestAddress(i));
        out += fmt::format(
            "\n{} {}", i, balance.ok() && *balance ? core::sys::ToHex((*balance)->Serialize().value()) : "?");
    }
    return out;
}

class InsertBlocksTest : public ::testing::Test {
  protected:
    InsertBlocksTest() {
        testing::ResetSettings();
        core::sys::GlobalSettings().retarget_interval = kRetargetEvery;
    }
    ~InsertBlocksTest() override { testing::ResetSettings(); }

    // The reference chain, inserted one block at a time, with the synced writes each insert made.
    void SetUp() override {
        ASSERT_FALSE(reference_.Open());
        for (uint64_t h = 1; h <= kTop; ++h) {
            const uint64_t before = chain::statedomaindb::SyncedWrites();
            auto block = reference_.Build(h);
            ASSERT_TRUE(block.ok()) << block.error().text();
            blocks_.push_back(block->front());
            if (h > 1) one_by_one_syncs_.insert(chain::statedomaindb::SyncedWrites() - before);
        }
        want_ = FiguresOf(reference_.engine());
        ASSERT_FALSE(chain_.Open());
        chain_.SetNow(FixtureTime(kTop + 1));
    }
    std::vector<BlockPtr> Blocks(uint64_t from, uint64_t to) const {
        return {blocks_.begin() + static_cast<long>(from - 1), blocks_.begin() + static_cast<long>(to)};
    }
    BlockChain& engine() { return chain_.engine(); }

    testing::ScratchDir dir_;
    testing::EngineChain reference_{dir_ / "reference"};
    testing::EngineChain chain_{dir_ / "batches"};
    std::vector<BlockPtr> blocks_;  // by height - 1
    std::set<uint64_t> one_by_one_syncs_;
    std::string want_;
};

TEST_F(InsertBlocksTest, ABatchMakesTheSameChainWithOneDurablePoint) {
    EXPECT_EQ(one_by_one_syncs_, std::set<uint64_t>{3}) << "synced writes of one block inserted alone";
    ASSERT_FALSE(engine().InsertBlock(blocks_[0], core::interfaces::kOriginSync));  // makes the files
    const uint64_t before = chain::statedomaindb::SyncedWrites();
    // Blocks 4, 8 and 12 retarget from period starts inside the batch.
    const auto done = engine().InsertBlocks(Blocks(2, kTop), core::interfaces::kOriginSync);
    EXPECT_FALSE(done.error) << done.error.text();
    EXPECT_EQ(done.inserted, kTop - 1);
    EXPECT_EQ(chain::statedomaindb::SyncedWrites() - before, 3u) << "synced writes of the whole batch";
    EXPECT_EQ(FiguresOf(engine()), want_);
    for (const BlockPtr& block : Blocks(2, kTop)) EXPECT_EQ(block->OriginMark(), "sync");

    // As stored: a restart finds the same chain, and it goes on from there.
    chain_.Close();
    ASSERT_FALSE(chain_.Open());
    EXPECT_EQ(FiguresOf(engine()), want_);
    auto next = chain_.Build(kTop + 1);
    EXPECT_TRUE(next.ok()) << next.error().text();
}

TEST_F(InsertBlocksTest, TheFirstRefusedBlockEndsTheBatchWithTheErrorItGetsAlone) {
    struct Row {
        const char* name;
        uint64_t at;         // height of the refused block
        const char* expect;  // in the refusal
        // The block put in its place, on top of blocks_[at - 2].
        std::function<BlockPtr()> make;
    };
    const std::vector<Row> rows = {
        {"a transaction stored earlier in the same batch", 6, "is exist.",
         [&] {
             // Block 3's transfer again, in a block that is otherwise good.
             auto block = testing::MakeBlock(
                 6, {testing::MakeCoinbase(TestAddress(1)), blocks_[2]->GetTransactions()[1]},
                 blocks_[4]->Hash(), FixtureTime(6));
             EXPECT_TRUE(testing::MineBlock(
                 *block, reference_.engine().CalculateNextDiffculty(*blocks_[4]).value().target));
             return block;
         }},
        {"a wrong previous hash", 9, "Need block prev hash",
         [&] {
             auto block = testing::MakeBlock(9, {testing::MakeCoinbase(TestAddress(1))}, blocks_[0]->Hash(),
                                             FixtureTime(9));
             return block;
         }},
    };
    int n = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        testing::EngineChain chain(dir_ / ("row-" + std::to_string(n++)));
        ASSERT_FALSE(chain.Open());
        chain.SetNow(FixtureTime(kTop + 1));
        std::vector<BlockPtr> batch = Blocks(1, kTop);
        const BlockPtr refused = row.make();
        batch[row.at - 1] = refused;

        const auto done = chain.engine().InsertBlocks(batch, core::interfaces::kOriginSync);
        EXPECT_EQ(done.inserted, row.at - 1);
        ASSERT_TRUE(done.error);
        EXPECT_NE(done.error.text().find(row.expect), std::string::npos) << done.error.text();
        EXPECT_EQ(chain.Height(), row.at - 1);
        auto stored = chain.engine().State()->BlockStore()->ReadBlockHashByHeight(row.at);
        ASSERT_TRUE(stored.ok());
        EXPECT_FALSE(stored->has_value()) << "something of the refused block was stored";
        // The same error as the block gets alone on the chain the batch left.
        EXPECT_EQ(chain.engine().InsertBlock(refused, core::interfaces::kOriginSync).text(),
                  done.error.text());
        chain.Close();
    }
}

TEST_F(InsertBlocksTest, ReadersAndSubscribersSeeAWholeBatchOnlyOnceStored) {
    const std::vector<std::pair<uint64_t, uint64_t>> batches = {{1, 1}, {2, 6}, {7, 7}, {8, kTop}};
    std::set<uint64_t> batch_ends{0};
    for (const auto& [from, to] : batches) batch_ends.insert(to);

    auto events = std::make_shared<core::sys::Channel<BlockPtr>>(1);
    engine().SubscribeValidatedBlockOnInsert(events);
    std::vector<std::pair<uint64_t, uint64_t>> received;  // (block height, height State() showed then)
    std::thread subscriber([&] {
        while (auto block = events->Receive()) {
            received.emplace_back((*block)->GetHeight(),
                                  engine().State()->ReadLastestBlockHeadAndMeta().value()->GetHeight());
        }
    });
    std::atomic<bool> done{false};
    std::set<uint64_t> shown;
    std::string fault;
    std::thread reader([&] {
        while (!done.load() && fault.empty()) {
            const auto state = engine().State();
            const uint64_t h = state->ReadLastestBlockHeadAndMeta().value()->GetHeight();
            shown.insert(h);
            if (h == 0) continue;
            auto stored = state->BlockStore()->ReadBlockHashByHeight(h);
            if (!stored.ok() || !stored->has_value()) fault = fmt::format("height {} shown before stored", h);
        }
    });
    for (const auto& [from, to] : batches) {
        const auto inserted = engine().InsertBlocks(Blocks(from, to), core::interfaces::kOriginDiscover);
        EXPECT_FALSE(inserted.error) << inserted.error.text();
    }
    done.store(true);
    reader.join();
    events->Close();
    subscriber.join();

    EXPECT_EQ(fault, "");
    for (uint64_t h : shown) EXPECT_TRUE(batch_ends.count(h)) << "height " << h << " was shown mid-batch";
    ASSERT_EQ(received.size(), kTop);
    for (uint64_t h = 1; h <= kTop; ++h) {
        EXPECT_EQ(received[h - 1].first, h) << "events out of chain order";
        // The event of a block comes once its whole batch is visible.
        EXPECT_GE(received[h - 1].second, *batch_ends.lower_bound(h)) << h;
    }
    EXPECT_EQ(FiguresOf(engine()), want_);
}

}  // namespace
}  // namespace tevrin::mint::blockchain
