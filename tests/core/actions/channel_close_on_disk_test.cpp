// Channel closes on the chain state the engine keeps on disk, carried by real signed transactions that
// went through their wire form: one party holding both keys cannot close a channel with a left share
// whose value is negative, and the coins held by all addresses stay what they were.
#include <gmpxx.h>
#include <gtest/gtest.h>

#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "core/actions/channel_actions.hpp"
#include "core/blocks/parse_block.hpp"
#include "core/fields/amount.hpp"
#include "core/stores/channel.hpp"
#include "core/transactions/dispatch.hpp"
#include "core/transactions/transaction_2_simple.hpp"
#include "ledger_values.hpp"
#include "support/block_builder.hpp"
#include "support/disk_chain.hpp"
#include "support/keys.hpp"
#include "support/scratch_dir.hpp"

namespace tevrin::core::actions {
namespace {

using fields::Amount;
using fields::Bytes21;
using interfaces::BlockPtr;
using interfaces::TransactionPtr;
using testing::TestAddress;

constexpr int kLeft = 1;
constexpr int kRight = 2;
constexpr int kMiner = 5;
constexpr int kGenesisPayee = 99;  // paid by the test genesis block

fields::Bytes16 ChannelId() {
    fields::Bytes16 id;
    id.bytes.fill(0x21);
    return id;
}

// A type-2 transaction of party `main` carrying `action`, signed by both parties, written to its wire
// form and read back as a node receives it.
TransactionPtr SignedByBoth(int main, interfaces::ActionPtr action, uint64_t timestamp) {
    auto made = transactions::NewEmptyTransaction_2_Simple(TestAddress(main).View(), timestamp);
    EXPECT_TRUE(made.ok());
    auto trs = *made;
    trs->SetFee(fields::NewAmountByUnit248(0));
    EXPECT_FALSE(trs->AppendAction(std::move(action)));
    // Kinds 3 and 21 name no signer but check both parties' signatures themselves.
    const Bytes21 other = TestAddress(main == kLeft ? kRight : kLeft);
    EXPECT_FALSE(trs->FillNeedSigns(testing::KeyMapFor({kLeft, kRight}), std::span(&other, 1)));
    auto bytes = trs->Serialize();
    EXPECT_TRUE(bytes.ok());
    auto parsed = transactions::ParseTransaction(*bytes, 0);
    EXPECT_TRUE(parsed.ok()) << parsed.error().text();
    return parsed->first;
}

// The block after `prev` paying the miner, with `transactions`, written to its wire form and read back.
BlockPtr NextBlock(const BlockPtr& prev, std::vector<TransactionPtr> transactions = {}) {
    std::vector<TransactionPtr> all{testing::MakeCoinbase(TestAddress(kMiner))};
    all.insert(all.end(), transactions.begin(), transactions.end());
    auto built =
        testing::MakeBlock(prev->GetHeight() + 1, std::move(all), prev->Hash(), prev->GetTimestamp() + 300);
    auto bytes = built->Serialize();
    EXPECT_TRUE(bytes.ok());
    auto parsed = blocks::ParseBlock(*bytes, 0);
    EXPECT_TRUE(parsed.ok()) << parsed.error().text();
    return parsed->first;
}

class ChannelCloseOnDisk : public ::testing::Test {
  protected:
    void SetUp() override {
        auto opened = testing::DiskChain::Open(dir_.path());
        ASSERT_TRUE(opened.ok()) << opened.error().text();
        chain_ = std::move(*opened);
    }
    void TearDown() override { chain_.Close(); }

    mpz_class CoinsOf(int account) {
        auto b = chain_.state->Balance(TestAddress(account));
        EXPECT_TRUE(b.ok()) << b.error().text();
        return b.ok() && b->has_value() ? (*b)->Tevrin.GetValue() : mpz_class(0);
    }
    // The coins of every address the chain has paid.
    mpz_class TotalCoins() {
        return CoinsOf(kLeft) + CoinsOf(kRight) + CoinsOf(kMiner) + CoinsOf(kGenesisPayee);
    }

    testing::ScratchDir dir_;
    testing::DiskChain chain_;
};

TEST_F(ChannelCloseOnDisk, NegativeLeftShareAtUnit0IsRefused) {
    auto latest = chain_.state->ReadLastestBlockHeadAndMeta();
    ASSERT_TRUE(latest.ok()) << latest.error().text();
    BlockPtr prev = *latest;

    // The left mines five coins and the right six, then they open a channel of 5 + 5 coins.
    for (const auto& [payee, coins] : {std::pair{kLeft, 5}, std::pair{kRight, 6}}) {
        auto block = testing::MakeBlock(
            prev->GetHeight() + 1, {testing::MakeCoinbase(TestAddress(payee), static_cast<uint8_t>(coins))},
            prev->Hash(), prev->GetTimestamp() + 300);
        ASSERT_FALSE(testing::ApplyAndCommit(*chain_.state, block));
        prev = block;
    }
    auto open = std::make_unique<Action_2_OpenPaymentChannel>();
    open->ChannelId = ChannelId();
    open->LeftAddress = TestAddress(kLeft);
    open->LeftAmount = fields::NewAmountByUnit248(5);
    open->RightAddress = TestAddress(kRight);
    open->RightAmount = fields::NewAmountByUnit248(5);
    BlockPtr opening = NextBlock(prev, {SignedByBoth(kLeft, std::move(open), prev->GetTimestamp() + 1)});
    ASSERT_FALSE(testing::ApplyAndCommit(*chain_.state, opening));
    prev = opening;
    EXPECT_EQ(CoinsOf(kLeft), 0);
    EXPECT_EQ(CoinsOf(kRight), fields::NewAmountByUnit248(1).GetValue());

    // Before the first interest period, sent and paid for by the right: the left takes -1000 coins, so
    // the right would take 1010.
    auto close = std::make_unique<Action_21_ClosePaymentChannelBySetupOnlyLeftAmount>();
    close->ChannelId = ChannelId();
    close->LeftAmount = testing::AtUnit0(fields::NewAmountByUnit248(-1000));
    ASSERT_FALSE(close->LeftAmount.IsNegative());
    ASSERT_EQ(close->LeftAmount.GetValue(), fields::NewAmountByUnit248(-1000).GetValue());
    BlockPtr closing = NextBlock(prev, {SignedByBoth(kRight, std::move(close), prev->GetTimestamp() + 1)});
    auto signed_ok = closing->VerifyNeedSigns();
    ASSERT_TRUE(signed_ok.ok()) << signed_ok.error().text();
    EXPECT_TRUE(*signed_ok);

    const mpz_class total = TotalCoins();
    const mpz_class left = CoinsOf(kLeft);
    const mpz_class right = CoinsOf(kRight);
    EXPECT_EQ(testing::ApplyAndCommit(*chain_.state, closing).text(),
              "Payment channel distribution amount cannot be negative.");
    EXPECT_EQ(TotalCoins(), total);
    EXPECT_EQ(CoinsOf(kLeft), left);
    EXPECT_EQ(CoinsOf(kRight), right);
    auto channel = chain_.state->Channel(ChannelId());
    ASSERT_TRUE(channel.ok() && channel->has_value());
    EXPECT_TRUE((*channel)->IsOpening());
    auto still = chain_.state->ReadLastestBlockHeadAndMeta();
    ASSERT_TRUE(still.ok());
    EXPECT_EQ((*still)->GetHeight(), opening->GetHeight());
}

}  // namespace
}  // namespace tevrin::core::actions
