// A block applied to the ledger: every transaction after the coinbase first, their fees summed, the
// coinbase last; blocks without a proper coinbase refused before anything is written.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/blocks/block_v1.hpp"
#include "core/stores/balance.hpp"
#include "support/block_builder.hpp"
#include "support/keys.hpp"
#include "support/ledger_test.hpp"

namespace tevrin::core::blocks {
namespace {

using testing::MakeBlock;
using testing::MakeCoinbase;
using testing::MakeTransfer;
using testing::TestAccount;
using testing::TestAddress;

fields::Amount Coins(int64_t n) { return fields::NewAmountByUnit248(n); }

class BlockApplyTest : public testing::LedgerTest {
  protected:
    // Account 0 starts with 10 and the pending height is 5, the height of the blocks built on this
    // state. BalanceSet returns an error value that converts to true on failure, hence
    // ASSERT_FALSE.
    void SetUp() override {
        ASSERT_FALSE(state->BalanceSet(TestAddress(0), stores::NewBalanceWithAmount(Coins(10))));
        state->SetPendingBlockHeight(5);
    }
};

TEST_F(BlockApplyTest, CoinbaseLastWithSummedFees) {
    auto block = MakeBlock(
        5, {MakeCoinbase(TestAddress(3), 1), MakeTransfer(TestAccount(0), TestAddress(1), Coins(1), Coins(1)),
            MakeTransfer(TestAccount(0), TestAddress(2), Coins(2), Coins(2), testing::kTestTimestamp + 1)});
    ASSERT_FALSE(block->WriteinChainState(*state));
    // Both transfers leave account 0, each costing its amount plus its fee: 10 - (1 + 1) - (2 + 2)
    // = 4.
    EXPECT_EQ(state->BalanceOf(TestAddress(0)).Tevrin.GetValue(), Coins(4).GetValue());
    EXPECT_EQ(state->BalanceOf(TestAddress(3)).Tevrin.GetValue(),
              Coins(4).GetValue());  // reward 1, fees 1 + 2
    // The coinbase was made with a reward only. After the write it reports the fees of both
    // transfers, 1 + 2 = 3.
    EXPECT_EQ(block->Transactions[0]->GetFee().GetValue(), Coins(3).GetValue());
    EXPECT_EQ(block->Transactions[0]->GetFeeOfMinerRealReceived().GetValue(), Coins(3).GetValue());
    auto supply = state->ReadTotalSupply();
    ASSERT_TRUE(supply.ok());
    // Fees only move from sender to miner, so the supply grows by the reward of 1 and not by the 4
    // the miner gained.
    EXPECT_EQ(supply->Get(stores::TotalSupply::kBlockReward), 1.0);
    EXPECT_FALSE(supply->IsMarked(stores::TotalSupply::kBurnedFee));

    // The miner cannot spend its reward in the block that pays it: the coinbase comes last.
    auto layer = state->ForkMem();
    layer->SetPendingBlockHeight(6);
    auto spend = MakeBlock(6, {MakeCoinbase(TestAddress(4), 1),
                               MakeTransfer(TestAccount(4), TestAddress(1), Coins(1), Coins(0))});
    // Address 4 still holds nothing when its transfer runs. Had the reward of 1 been credited
    // first, the transfer, which needs 1 in all, would have gone through.
    EXPECT_EQ(spend->WriteinChainState(*layer).text(),
              "address " + TestAddress(4).ToReadable() + " balance ㄜ0:0 not enough， need ㄜ1:248.");
}

TEST_F(BlockApplyTest, RefusedWithoutProperCoinbase) {
    auto transfer = [] { return MakeTransfer(TestAccount(0), TestAddress(1), Coins(1), Coins(1)); };
    const std::string misplaced = "transaction[1] is a coinbase tx, only transaction[0] may be";
    struct Case {
        std::string name;
        std::vector<interfaces::TransactionPtr> transactions;
        std::string error;
    };
    // The search for misplaced coinbases comes before the test of transaction[0]: with a transfer
    // first and a coinbase second, the error names transaction[1], although transaction[0] is not
    // a coinbase either.
    const std::vector<Case> cases = {
        {"no transactions", {}, "not find coinbase tx"},
        {"only a type 2", {transfer()}, "transaction[0] not coinbase tx"},
        {"a second coinbase", {MakeCoinbase(TestAddress(3)), MakeCoinbase(TestAddress(3))}, misplaced},
        {"coinbase second", {transfer(), MakeCoinbase(TestAddress(3))}, misplaced},
        {"coinbase third",
         {MakeCoinbase(TestAddress(3)), transfer(), MakeCoinbase(TestAddress(4))},
         "transaction[2] is a coinbase tx, only transaction[0] may be"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own fork, so OwnWrites can hold nothing left by an earlier block.
        auto layer = state->ForkMem();
        auto block = MakeBlock(5, c.transactions);
        // Asking every transaction for its time must not stop the program, coinbase or not.
        for (const auto& trs : block->Transactions) (void)trs->GetTimestamp();
        EXPECT_EQ(block->WriteinChainState(*layer).text(), c.error);
        EXPECT_TRUE(layer->OwnWrites().empty());  // refused before anything was applied
    }
}

TEST_F(BlockApplyTest, VerifyNeedSigns) {
    auto trs = MakeTransfer(TestAccount(0), TestAddress(1), Coins(1), Coins(1));
    auto block = MakeBlock(5, {MakeCoinbase(TestAddress(3)), trs});
    auto good = block->VerifyNeedSigns();
    ASSERT_TRUE(good.ok());
    EXPECT_TRUE(*good);
    // The block holds the same transaction object, so flipping one bit here reaches it. The second
    // call must verify again, and it reports the failure as an error, not as a false value.
    trs->Signs[0].Signature.bytes[3] ^= 1;
    auto bad = block->VerifyNeedSigns();
    ASSERT_FALSE(bad.ok());
    EXPECT_EQ(bad.error().text(),
              fmt::format("Address {} verify signature fail.", TestAddress(0).ToReadable()));
}

}  // namespace
}  // namespace tevrin::core::blocks
