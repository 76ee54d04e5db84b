// The pool's payments: at every 11th height, one ordinary transaction from the reward account pays the
// confirmed totals that are due, through the node's transaction pool.
#include <gmpxx.h>

#include "core/actions/transfer_actions.hpp"
#include "core/fields/amount.hpp"
#include "core/stores/balance.hpp"
#include "core/sys/clock.hpp"
#include "core/sys/output.hpp"
#include "core/transactions/transaction_2_simple.hpp"
#include "miner/minerpool/miner_pool.hpp"
#include "miner/minerpool/reward_split.hpp"

namespace tevrin::miner::minerpool {

using core::fields::Amount;
using core::sys::Error;
using core::sys::Result;

namespace {

constexpr int64_t kFeePerPayment = 5;  // 0.00005 coin: numeral 5 ...
constexpr uint8_t kFeeUnit = 243;      // ... of unit 243, per paid address and once more

}  // namespace

// Takes one copy per account, so the amount and the last payment height that are judged together
// come from the same moment.
std::vector<AccountPtr> MinerPool::FilterOutCanBeTransferred(uint64_t height, const PeriodPtr& period) const {
    std::vector<AccountPtr> due;
    for (const AccountPtr& account : period->GetAccounts()) {
        const AccountStoreData totals = account->StoreData()->Get();
        if (ShouldTransfer(totals.deservedRewards, totals.prevTransferBlockHeight, height))
            due.push_back(account);
    }
    return due;
}

// Holds periodChange_ throughout, as ConfirmRewards does, so no confirmation raises a deserved
// total between reading it and moving it. Each return before AddTx leaves the totals as they were,
// and those accounts can come due again at a later height.
void MinerPool::StartDoTransfer(uint64_t height, const PeriodPtr& period) {
    std::lock_guard<std::mutex> lock(periodChange_);
    const auto period_height = static_cast<uint64_t>(config_.DoTransferRewardPeriodHeight);
    // Zero is tested first because a remainder by zero is undefined. With a period of 11, height
    // 22 goes on and 23 stops here.
    if (period_height == 0 || height % period_height != 0) return;
    const std::vector<AccountPtr> due = FilterOutCanBeTransferred(height, period);
    if (due.empty()) return;

    const core::account::Account& payer = config_.RewardAccount;
    Result<std::shared_ptr<core::transactions::Transaction_2_Simple>> made =
        core::transactions::NewEmptyTransaction_2_Simple(payer.Address.bytes,
                                                         static_cast<uint64_t>(core::sys::UnixNow()));
    if (!made.ok()) return;
    const std::shared_ptr<core::transactions::Transaction_2_Simple> tx = *made;

    Amount total;
    std::vector<uint64_t> paid;  // the deserved amount of each account in `due`
    for (const AccountPtr& account : due) {
        // The amount is kept in `paid`, in the order of `due`, so that the later move takes
        // exactly what the transaction pays, not whatever the total holds by then.
        const uint64_t deserved = account->StoreData()->Get().deservedRewards;
        Result<Amount> amount =
            core::fields::NewAmountByBigIntWithUnit(mpz_class(deserved), kRewardAmountUnit);
        // One amount that cannot be converted or added gives up the whole payment, not just this
        // address.
        if (!amount.ok()) return;
        auto action = std::make_unique<core::actions::Action_1_SimpleToTransfer>();
        action->ToAddress = account->Address();
        action->Amount = *amount;
        if (Error err = tx->AppendAction(std::move(action)); err) return;
        Result<Amount> sum = total.Add(*amount);
        if (!sum.ok()) return;
        total = *sum;
        paid.push_back(deserved);
    }
    // Three addresses give 5 × 4 = 20 of unit 243, which is 0.0002 coin.
    Result<Amount> fee = core::fields::NewAmountByBigIntWithUnit(
        mpz_class(kFeePerPayment * static_cast<int64_t>(due.size() + 1)), kFeeUnit);
    if (!fee.ok()) return;
    Result<Amount> need = total.Add(*fee);
    if (!need.ok()) return;

    auto balance = blockchain_->State()->Balance(payer.Address);
    // A failed read and an address without a balance record end the same way.
    if (!balance.ok() || !balance->has_value()) {
        core::sys::Print("[Miner Pool Transfer Error] Balance not is empty.");
        return;
    }
    // The reward account must cover the payments and the fee together, since the addresses receive
    // their full deserved amounts.
    if ((*balance)->Tevrin.LessThan(*need)) {
        core::sys::Printf("[Miner Pool Transfer Error] Balance not enough, need %s but only have %s .",
                          need->ToFinString(), (*balance)->Tevrin.ToFinString());
        return;
    }

    // The fee is set before signing, so the signature is made on the finished transaction.
    tx->SetFee(*fee);
    if (Error err = tx->FillNeedSigns(core::interfaces::KeyMap{{payer.Address, payer.PrivateKey}}, {}); err)
        return;
    if (txpool_ == nullptr) {
        core::sys::PrintLine("[Miner Pool Transfer Error] txpool not set");
        return;
    }
    if (Error err = txpool_->AddTx(tx); err) {
        core::sys::PrintLine("[Miner Pool Transfer Error] AddTx error " + err.text());
        return;
    }
    if (Error err = store_->saveTransferTx(*tx); err) {
        core::sys::PrintLine("[Miner Pool Transfer Error] saveTransferTx error " + err.text());
        return;
    }
    // Marked paid only now that the transaction is in the pool and stored.
    for (size_t i = 0; i < due.size(); ++i) {
        // Index i pairs the account with its own entry in `paid`. The move can only fail if the
        // deserved total has dropped below the amount read earlier in this call.
        SharedAccountStoreData& data = *due[i]->StoreData();
        (void)data.moveRewards(RewardMove::Complete, paid[i]);
        // Restarts the waits in ShouldTransfer: after a payment at 1100, a total of 0.5 coin needs
        // a height above 1200, so with a period of 11 it is next paid at 1210.
        data.Change([&](AccountStoreData& totals) {
            totals.prevTransferBlockHeight = static_cast<uint32_t>(height);
        });
        // Written after both changes, so one record holds the moved amount and the new height. A
        // failed write is printed and the remaining accounts are still handled.
        if (Error err = store_->saveAccountStoreData(due[i]->Address(), data); err)
            core::sys::PrintLine(err.text());
    }
    // The printed amount is the sum paid to the addresses, without the fee.
    core::sys::Printf(" --> --> --> --> miner pool transfer to %d address cost amount: %s, fee: %s.\n",
                      tx->GetActions().size(), total.ToFinString(), fee->ToFinString());
}

}  // namespace tevrin::miner::minerpool
