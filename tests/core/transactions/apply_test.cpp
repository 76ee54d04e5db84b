// Transactions applied to the ledger: the fee rules of each type, the refusal of a negative fee, the fee
// payment after the actions, and the coinbase's credit and supply statistics.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/actions/transfer_actions.hpp"
#include "core/stores/balance.hpp"
#include "core/transactions/dispatch.hpp"
#include "core/transactions/signed_transaction.hpp"
#include "core/transactions/transaction_0_coinbase.hpp"
#include "support/keys.hpp"
#include "support/ledger_test.hpp"

namespace tevrin::core::transactions {
namespace {

using testing::TestAddress;

fields::Amount Fee(uint8_t unit, sys::Bytes numeral, bool negative = false) {
    fields::Amount a;
    a.Unit = unit;
    const int n = static_cast<int>(numeral.size());
    // Dist holds the numeral's length and the sign together: five bytes give 5, a negative
    // one-byte fee gives -1. The length is taken before the numeral is moved away.
    a.Dist = static_cast<int8_t>(negative ? -n : n);
    a.Numeral = std::move(numeral);
    return a;
}

// The plain integer value makes amounts of different units comparable and lets the tests add and
// subtract them.
mpz_class Coins(int64_t n) { return fields::NewAmountByUnit248(n).GetValue(); }

class ApplyTest : public testing::LedgerTest {
  protected:
    void SetUp() override {
        // Every test starts with ten coins in account 0. The setter returns an error, so false
        // means success.
        ASSERT_FALSE(
            state->BalanceSet(TestAddress(0), stores::NewBalanceWithAmount(fields::NewAmountByUnit248(10))));
    }

    // A type-1 or type-2 transaction from account 0 sending one coin to account 1.
    static std::shared_ptr<SignedTransaction> Transfer(uint8_t type, const fields::Amount& fee) {
        // The factory returns the general transaction type, and the cast gives access to the
        // fields set below. No signature is added, since the tests call WriteinChainState directly
        // and it succeeds without one.
        auto trs = std::dynamic_pointer_cast<SignedTransaction>(*NewTransactionByType(type));
        trs->Timestamp = 1549250800;
        trs->MainAddress = TestAddress(0);
        trs->Fee = fee;
        auto action = std::make_unique<actions::Action_1_SimpleToTransfer>();
        action->ToAddress = TestAddress(1);
        action->Amount = fields::NewAmountByUnit248(1);
        EXPECT_FALSE(trs->AppendAction(std::move(action)));
        return trs;
    }
};

TEST_F(ApplyTest, FeeRules) {
    const std::string five_byte_fee_refused =
        "BlockHeight more than 20w trs.Fee.Size() must less than 6 bytes.";
    const std::string type1_refused = "Transaction type<1> be discard DO_NOT_USE_WITH_BUG";
    struct Case {
        std::string name;
        uint8_t type;
        uint64_t height;
        fields::Amount fee;
        std::string error;
    };
    // The height limits are tested on both sides: a 5-byte numeral passes at 200000 and is refused
    // at 200001, where 4 bytes still pass; type 1 passes at 37000 and is refused at 37001. The
    // last case shows the order of payment: the transfer first takes one of the ten coins, so the
    // message reports a balance of 9 against a fee of 10.
    const std::vector<Case> cases = {
        {"type 2, 5-byte numeral at 200000", 2, 200000, Fee(232, {1, 0, 0, 0, 0}), ""},
        {"type 2, 5-byte numeral at 200001", 2, 200001, Fee(232, {1, 0, 0, 0, 0}), five_byte_fee_refused},
        {"type 2, 4-byte numeral at 200001", 2, 200001, Fee(232, {1, 0, 0, 0}), ""},
        {"type 1 at 37000, any fee size", 1, 37000, Fee(232, {1, 0, 0, 0, 0, 0}), ""},
        {"type 1 at 37001", 1, 37001, Fee(248, {1}), type1_refused},
        {"type 2 negative fee", 2, 100, Fee(248, {1}, true), "transaction fee ㄜ-1:248 cannot be negative"},
        {"type 1 negative fee", 1, 100, Fee(248, {2}, true), "transaction fee ㄜ-2:248 cannot be negative"},
        {"type 2 negative fee of unit 0", 2, 100, Fee(0, {5}, true),
         "transaction fee ㄜ-5:0 cannot be negative"},
        {"fee above the balance", 2, 100, Fee(248, {10}),
         "address " + TestAddress(0).ToReadable() + " balance ㄜ9:248 not enough， need ㄜ10:248."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case writes to its own layer, so no case sees the transfers of another and the
        // parent keeps its ten coins.
        auto layer = state->ForkMem();
        // The fee rules depend on the height, which the transaction can learn only from the state
        // it is given, so it is set before the write.
        layer->SetPendingBlockHeight(c.height);
        auto trs = Transfer(c.type, c.fee);
        const sys::Error err = trs->WriteinChainState(*layer);
        EXPECT_EQ(err.text(), c.error);
        // A refused transaction ends here; what it left in the layer is not examined.
        if (err) continue;
        // Ten coins less the one transferred leave nine, and the fee comes off that.
        EXPECT_EQ(layer->BalanceOf(TestAddress(0)).Tevrin.GetValue(), Coins(9) - c.fee.GetValue());
        EXPECT_EQ(layer->BalanceOf(TestAddress(1)).Tevrin.GetValue(), Coins(1));
        EXPECT_EQ(state->BalanceOf(TestAddress(0)).Tevrin.GetValue(), Coins(10));  // the parent untouched
    }
}

// The coinbase credits reward plus the miner's fees, adds the reward to slot 2 and any burned part to 8.
TEST_F(ApplyTest, CoinbaseCreditAndSupply) {
    struct Case {
        std::string name;
        fields::Amount paid;
        fields::Amount received;
        double burned;  // slot 8, or -1 when it stays unmarked
        mpz_class credit;
    };
    // One unit step is a factor of ten, so Fee(247, {2}) is 0.2 coin. In the last case 2 coins are
    // paid and 0.2 received: 1.8 are burned and the miner is credited 3.2.
    const std::vector<Case> cases = {
        {"no fees", {}, {}, -1, Coins(3)},
        {"all fees to the miner", Fee(248, {2}), Fee(248, {2}), -1, Coins(5)},
        {"nine tenths burned", Fee(248, {2}), Fee(247, {2}), 1.8, Coins(3) + Fee(247, {2}).GetValue()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto layer = state->ForkMem();
        Transaction_0_Coinbase cb;
        cb.Address = TestAddress(5);
        cb.Reward = fields::NewAmountByUnit248(3);
        cb.TotalFeeUserPayed = c.paid;
        cb.TotalFeeMinerReceived = c.received;
        ASSERT_FALSE(cb.WriteinChainState(*layer));
        EXPECT_EQ(layer->BalanceOf(TestAddress(5)).Tevrin.GetValue(), c.credit);
        auto supply = layer->ReadTotalSupply();
        ASSERT_TRUE(supply.ok());
        // Only the reward of 3 counts as newly issued; the fees were already in circulation and
        // stay out of this slot.
        EXPECT_EQ(supply->Get(stores::TotalSupply::kBlockReward), 3.0);
        // The mark tells a slot that was never written from one that holds zero.
        EXPECT_EQ(supply->IsMarked(stores::TotalSupply::kBurnedFee), c.burned >= 0);
        if (c.burned >= 0) {
            // 1.8 has no exact binary form, so this comparison allows for rounding, while 3.0
            // above is exact.
            EXPECT_DOUBLE_EQ(supply->Get(stores::TotalSupply::kBurnedFee), c.burned);
        }
    }
}

}  // namespace
}  // namespace tevrin::core::transactions
