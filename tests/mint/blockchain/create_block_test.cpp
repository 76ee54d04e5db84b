// The selection of CreateNextBlockByValidateTxs at its limits: the count of transactions a block takes,
// the size of its transactions to the byte, and a fee below the pool's minimum, which is no reason for
// the block to refuse a transaction.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/transactions/transaction_0_coinbase.hpp"
#include "mint/blockchain/block_limits.hpp"
#include "support/block_builder.hpp"
#include "support/engine_chain.hpp"
#include "support/field_values.hpp"
#include "support/keys.hpp"
#include "support/ledger_test.hpp"
#include "support/scratch_dir.hpp"
#include "support/sized_transfers.hpp"

namespace tevrin::mint::blockchain {
namespace {

using core::fields::Amount;
using core::interfaces::BlockPtr;
using core::interfaces::TransactionPtr;
using testing::Fin;
using testing::TestAccount;

constexpr uint64_t kBuilt = 4;  // the fixture chain's height
constexpr size_t kOffered = 2500;

std::vector<TransactionPtr> Slice(const std::vector<TransactionPtr>& all, size_t from, size_t to) {
    return {all.begin() + from, all.begin() + to};
}

uint32_t SizeOf(const std::vector<TransactionPtr>& transactions) {
    uint32_t total = 0;
    for (const auto& trs : transactions) total += trs->Size();
    return total;
}

class CreateBlockTest : public ::testing::Test {
  protected:
    CreateBlockTest() { testing::ResetSettings(); }
    ~CreateBlockTest() override { testing::ResetSettings(); }

    void SetUp() override {
        ASSERT_FALSE(chain_.Open());
        auto built = chain_.Build(kBuilt);
        ASSERT_TRUE(built.ok()) << built.error().text();
        blocks_ = *built;
    }

    testing::ScratchDir dir_;
    testing::EngineChain chain_{dir_ / "data"};
    std::vector<BlockPtr> blocks_;  // by height - 1
};

TEST_F(CreateBlockTest, SelectionLimits) {
    const auto& sender = TestAccount(0);  // miner of block 4: one coin, enough for every row
    const auto payee = testing::TestAddress(5);
    const Amount unit = Fin("ㄜ1:244");

    // Transfers that all apply one after another, each with its own hash.
    std::vector<TransactionPtr> many;
    for (size_t i = 0; i < kOffered; ++i) {
        many.push_back(testing::MakeTransfer(sender, payee, unit, unit, testing::kTestTimestamp - i));
    }
    const TransactionPtr stored = blocks_[2]->GetTransactions()[1];

    const auto small = testing::MakeTransfer(sender, payee, unit, unit, testing::kTestTimestamp + 1);
    const auto medium = testing::TransferOfSize(sender, payee, 1000, testing::kTestTimestamp + 2);
    ASSERT_TRUE(medium);
    // With `small` exactly at the limit; with `medium` one byte past it.
    const auto filling = testing::TransferOfSize(sender, payee, SingleBlockMaxSize - small->Size(),
                                                 testing::kTestTimestamp + 3);
    const auto nearly = testing::TransferOfSize(sender, payee, SingleBlockMaxSize - medium->Size() + 1,
                                                testing::kTestTimestamp + 4);
    ASSERT_TRUE(filling && nearly);

    auto cheap = testing::MakeTransfer(sender, payee, unit, unit, testing::kTestTimestamp + 5);
    testing::SetFeeOfPurity(*cheap, MinimalFeePurity - 1);
    ASSERT_FALSE(cheap->FillNeedSigns(testing::KeyMapFor({0}), {}));
    ASSERT_EQ(cheap->FeePurity(), MinimalFeePurity - 1);

    struct Row {
        const char* name;
        std::vector<TransactionPtr> offered;
        std::vector<TransactionPtr> taken;  // after the coinbase
        std::vector<TransactionPtr> rejected;
        uint32_t total;  // bytes
    };
    std::vector<TransactionPtr> stored_at_the_count = Slice(many, 0, kCreateBlockMaxTransactions);
    stored_at_the_count.push_back(stored);
    const auto after = Slice(many, kCreateBlockMaxTransactions, kCreateBlockMaxTransactions + 100);
    stored_at_the_count.insert(stored_at_the_count.end(), after.begin(), after.end());
    const auto first = Slice(many, 0, kCreateBlockMaxTransactions);

    const std::vector<Row> rows = {
        {"2,500 that apply: the first 2,000, none rejected", many, first, {}, SizeOf(first)},
        // The stored test comes before the count test, which then ends the selection.
        {"a stored one where the count runs out is still rejected",
         stored_at_the_count,
         first,
         {stored},
         SizeOf(first)},
        {"exactly the size limit", {filling, small}, {filling, small}, {}, SingleBlockMaxSize},
        // The selection stops at the first that does not fit, though a smaller one after it would.
        {"one byte over ends the selection", {nearly, medium, small}, {nearly}, {}, nearly->Size()},
        {"a fee below the pool's minimum", {cheap}, {cheap}, {}, cheap->Size()},
    };
    for (const Row& row : rows) {
        auto created = chain_.engine().CreateNextBlockByValidateTxs(row.offered);
        ASSERT_TRUE(created.ok()) << row.name << ": " << created.error().text();
        const auto& transactions = created->block->GetTransactions();
        ASSERT_FALSE(transactions.empty()) << row.name;
        EXPECT_EQ(transactions[0]->Type(), core::transactions::Transaction_0_Coinbase::kType) << row.name;
        const auto taken = Slice(transactions, 1, transactions.size());
        EXPECT_EQ(taken.size(), row.taken.size()) << row.name;
        EXPECT_TRUE(taken == row.taken) << row.name << ": other transactions taken";
        EXPECT_EQ(created->block->GetTransactionCount(), row.taken.size() + 1) << row.name;
        EXPECT_EQ(created->rejected, row.rejected) << row.name;
        EXPECT_EQ(created->total_size, row.total) << row.name;
        EXPECT_LE(created->total_size, SingleBlockMaxSize) << row.name;
    }
    EXPECT_EQ(chain_.Height(), kBuilt) << "block creation changed the chain";
}

}  // namespace
}  // namespace tevrin::mint::blockchain
