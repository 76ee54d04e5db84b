// The pool wired to the real engine on a test folder: replacements the engine refuses, blocks built
// from the pool's copy and inserted, and the clean-up against the engine's state.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "core/fields/amount.hpp"
#include "core/interfaces/block.hpp"
#include "miner/memtxpool/mem_tx_pool.hpp"
#include "support/block_builder.hpp"
#include "support/engine_chain.hpp"
#include "support/eventually.hpp"
#include "support/field_values.hpp"
#include "support/keys.hpp"
#include "support/ledger_test.hpp"
#include "support/scratch_dir.hpp"

namespace tevrin::miner::memtxpool {
namespace {

using core::fields::Amount;
using core::interfaces::TransactionPtr;
using testing::Eventually;
using testing::Fin;
using testing::TestAccount;
using testing::TestAddress;

// A share of an amount, in base units.
Amount Part(const Amount& whole, int numerator, int denominator) {
    return core::fields::NewAmountByBigInt(whole.GetValue() * numerator / denominator).value();
}

class PoolWithEngineTest : public ::testing::Test {
  protected:
    PoolWithEngineTest() { testing::ResetSettings(); }
    ~PoolWithEngineTest() override { testing::ResetSettings(); }

    void SetUp() override {
        ASSERT_FALSE(chain.Open());
        auto built = chain.Build(8);
        ASSERT_TRUE(built.ok()) << built.error().text();
        pool.SetBlockChain(&chain.engine());
        pool.Start();
    }
    void TearDown() override { chain.Close(); }

    Amount BalanceOf(int account) {
        auto balance = chain.engine().State()->Balance(TestAddress(account));
        EXPECT_TRUE(balance.ok() && balance->has_value());
        return balance.ok() && balance->has_value() ? (*balance)->Tevrin : Amount{};
    }

    // Builds the next block from the pool's copy, inserts it as a miner does and waits for the pool to
    // have taken the block's event.
    void MineFromPool() {
        const auto offered = pool.CopyTxsOrderByFeePurity(chain.Height() + 1, 2000, 2000000);
        auto block = chain.Append(offered, TestAddress(0));
        ASSERT_TRUE(block.ok()) << block.error().text();
        for (const auto& trs : offered) {
            ASSERT_TRUE(Eventually([&] { return pool.CheckTxExistByHash(trs->Hash()) == nullptr; }));
        }
    }

    // Inserts the next block with a pooled marker transaction beside `also`, and waits until the pool
    // has dropped the marker: by then it has handled the block's whole event.
    void InsertSynced(std::vector<TransactionPtr> also = {}) {
        const TransactionPtr marker = testing::MakeTransfer(
            TestAccount(0), TestAddress(6), Fin(fmt::format("ㄜ{}:240", ++markers)), Fin("ㄜ1:244"));
        ASSERT_FALSE(pool.AddTx(marker));
        also.insert(also.begin(), marker);
        auto block = chain.Append(also, TestAddress(0));
        ASSERT_TRUE(block.ok()) << block.error().text();
        ASSERT_TRUE(Eventually([&] { return pool.CheckTxExistByHash(marker->Hash()) == nullptr; }));
    }

    int markers = 0;
    testing::ScratchDir dir;
    testing::EngineChain chain{dir.path()};
    MemTxPool pool;
};

// A copy with a higher fee that the engine refuses (a signature that no longer fits, a fee the main
// address cannot pay) leaves the pooled original in place; a valid raise replaces it.
TEST_F(PoolWithEngineTest, ReplacementRefusedByTheEngineKeepsTheOriginal) {
    const auto fee = Fin("ㄜ1:244");
    const TransactionPtr original =
        testing::MakeTransfer(TestAccount(1), TestAddress(2), Fin("ㄜ1:244"), fee);
    ASSERT_FALSE(pool.AddTx(original));

    auto resigned_not = testing::MakeTransfer(TestAccount(1), TestAddress(2), Fin("ㄜ1:244"), fee);
    resigned_not->SetFee(Fin("ㄜ2:244"));
    EXPECT_EQ(pool.AddTx(resigned_not).text(), "tx " + original->Hash().ToHex() + " verify signature error");
    EXPECT_EQ(pool.CheckTxExistByHash(original->Hash()), original);

    const Amount beyond = BalanceOf(1).Add(Fin("ㄜ1:248")).value();
    const TransactionPtr unpayable =
        testing::MakeTransfer(TestAccount(1), TestAddress(2), Fin("ㄜ1:244"), beyond);
    ASSERT_EQ(unpayable->Hash(), original->Hash());
    EXPECT_TRUE(pool.AddTx(unpayable).failed());
    EXPECT_EQ(pool.CheckTxExistByHash(original->Hash()), original);
    EXPECT_EQ(pool.TxTotalCount(), 1u);
    EXPECT_EQ(pool.TxTotalSize(), original->Size());

    const TransactionPtr raised =
        testing::MakeTransfer(TestAccount(1), TestAddress(2), Fin("ㄜ1:244"), Fin("ㄜ2:244"));
    EXPECT_FALSE(pool.AddTx(raised));
    EXPECT_EQ(pool.CheckTxExistByHash(original->Hash()), raised);
    EXPECT_EQ(pool.TxTotalCount(), 1u);
}

TEST_F(PoolWithEngineTest, BlocksFromThePoolRemoveTheirTransactions) {
    std::vector<TransactionPtr> pooled;
    for (int from = 0; from < testing::kFixtureMiners; ++from) {
        pooled.push_back(testing::MakeTransfer(TestAccount(from), TestAddress(5), Fin("ㄜ1:246"),
                                               Fin(from % 2 ? "ㄜ3:244" : "ㄜ2:244")));
        ASSERT_FALSE(pool.AddTx(pooled.back()));
    }
    EXPECT_EQ(pool.AddTx(pooled[0]).text(), "already exist tx " + pooled[0]->Hash().ToHex() +
                                                " and fee purity more than or equal the new one.");
    ASSERT_NO_FATAL_FAILURE(MineFromPool());
    EXPECT_EQ(pool.TxTotalCount(), 0u);
    EXPECT_EQ(pool.TxTotalSize(), 0u);
    // Now in a block: the engine refuses it, so it cannot come back.
    EXPECT_EQ(pool.AddTx(pooled[1]).text(), "tx " + pooled[1]->Hash().ToHex() + " is exist in blockchain.");
}

// Each transaction is tested alone against the engine's current state; the failing ones go with the
// next block.
TEST_F(PoolWithEngineTest, CleanUpAgainstTheEngineState) {
    const Amount fee = Fin("ㄜ1:244");
    const Amount most = Part(BalanceOf(1), 6, 10);
    const TransactionPtr spends = testing::MakeTransfer(TestAccount(1), TestAddress(2), most, fee);
    const TransactionPtr also_spends = testing::MakeTransfer(TestAccount(1), TestAddress(3), most, fee);
    const TransactionPtr other = testing::MakeTransfer(TestAccount(2), TestAddress(3), Fin("ㄜ1:246"), fee);
    for (const auto& t : {spends, also_spends, other}) ASSERT_FALSE(pool.AddTx(t));

    pool.DoCleanInvalidTransactions();
    ASSERT_NO_FATAL_FAILURE(InsertSynced());
    EXPECT_EQ(pool.TxTotalCount(), 3u) << "each one alone still applies";

    // A block spends account 1's coins elsewhere.
    const TransactionPtr elsewhere =
        testing::MakeTransfer(TestAccount(1), TestAddress(0), most, Fin("ㄜ5:244"));
    ASSERT_NO_FATAL_FAILURE(InsertSynced({elsewhere}));
    pool.DoCleanInvalidTransactions();
    EXPECT_EQ(pool.TxTotalCount(), 3u) << "removed only when the next block arrives";
    ASSERT_NO_FATAL_FAILURE(InsertSynced());
    EXPECT_EQ(pool.TxTotalCount(), 1u);
    EXPECT_EQ(pool.CopyTxsOrderByFeePurity(0, 0, 0), std::vector<TransactionPtr>{other});
}

}  // namespace
}  // namespace tevrin::miner::memtxpool
