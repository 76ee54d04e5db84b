// The pool's payments: at every 11th height, one ordinary transaction from the reward account pays the
// confirmed totals that are due, through the node's transaction pool; stored payments that no block
// carries yet go back to the pool.
#include <gmpxx.h>

#include "core/actions/transfer_actions.hpp"
#include "core/fields/amount.hpp"
#include "core/interfaces/block_store.hpp"
#include "core/stores/balance.hpp"
#include "core/sys/clock.hpp"
#include "core/sys/output.hpp"
#include "core/transactions/dispatch.hpp"
#include "core/transactions/transaction_2_simple.hpp"
#include "miner/minerpool/locked_records.hpp"
#include "miner/minerpool/miner_pool.hpp"
#include "miner/minerpool/reward_split.hpp"

namespace tevrin::miner::minerpool {

using core::fields::Amount;
using core::sys::Error;
using core::sys::Result;

namespace {

constexpr int64_t kFeePerPayment = 5;  // 0.00005 coin: numeral 5 ...
constexpr uint8_t kFeeUnit = 243;      // ... of unit 243, per paid address and once more

// The transaction of a stored payment, whose hash without fee comes first.
Result<core::interfaces::TransactionPtr> StoredPayment(const std::optional<core::sys::Bytes>& stored) {
    if (!stored || stored->size() <= core::fields::Bytes32::kSize) return Error("missing or too short");
    TEVRIN_ASSIGN_OR_RETURN(auto parsed,
                            core::transactions::ParseTransaction(*stored, core::fields::Bytes32::kSize));
    return parsed.first;
}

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

void MinerPool::StartDoTransfer(uint64_t height, const PeriodPtr& period) {
    std::lock_guard<std::mutex> lock(periodChange_);
    const auto period_height = static_cast<uint64_t>(config_.DoTransferRewardPeriodHeight);
    if (period_height == 0 || height % period_height != 0) return;
    const std::vector<AccountPtr> due = FilterOutCanBeTransferred(height, period);
    if (due.empty()) return;

    // The paid records stay locked from the reading of what they are owed to the write of the payment.
    // Only this task and the confirmation, both under periodChange_, change a deserved total.
    std::vector<std::pair<core::fields::Bytes21, SharedAccountStoreDataPtr>> records;
    for (const AccountPtr& account : due) records.emplace_back(account->Address(), account->StoreData());
    LockedRecords locked(records);

    const core::account::Account& payer = config_.RewardAccount;
    Result<std::shared_ptr<core::transactions::Transaction_2_Simple>> made =
        core::transactions::NewEmptyTransaction_2_Simple(payer.Address.bytes,
                                                         static_cast<uint64_t>(core::sys::UnixNow()));
    if (!made.ok()) return;
    const std::shared_ptr<core::transactions::Transaction_2_Simple> tx = *made;

    Amount total;
    for (const AccountPtr& account : due) {
        const uint64_t deserved = locked.Data(account->Address())->deservedRewards;
        Result<Amount> amount =
            core::fields::NewAmountByBigIntWithUnit(mpz_class(deserved), kRewardAmountUnit);
        if (!amount.ok()) return;
        auto action = std::make_unique<core::actions::Action_1_SimpleToTransfer>();
        action->ToAddress = account->Address();
        action->Amount = *amount;
        if (Error err = tx->AppendAction(std::move(action)); err) return;
        Result<Amount> sum = total.Add(*amount);
        if (!sum.ok()) return;
        total = *sum;
    }
    Result<Amount> fee = core::fields::NewAmountByBigIntWithUnit(
        mpz_class(kFeePerPayment * static_cast<int64_t>(due.size() + 1)), kFeeUnit);
    if (!fee.ok()) return;
    Result<Amount> need = total.Add(*fee);
    if (!need.ok()) return;

    auto balance = blockchain_->State()->Balance(payer.Address);
    if (!balance.ok() || !balance->has_value()) {
        core::sys::Print("[Miner Pool Transfer Error] Balance not is empty.");
        return;
    }
    if ((*balance)->Tevrin.LessThan(*need)) {
        core::sys::Printf("[Miner Pool Transfer Error] Balance not enough, need %s but only have %s .",
                          need->ToFinString(), (*balance)->Tevrin.ToFinString());
        return;
    }

    tx->SetFee(*fee);
    if (Error err = tx->FillNeedSigns(core::interfaces::KeyMap{{payer.Address, payer.PrivateKey}}, {}); err)
        return;
    if (txpool_ == nullptr) {
        core::sys::PrintLine("[Miner Pool Transfer Error] txpool not set");
        return;
    }

    // The totals as they are and as they are once paid: all deserved moves to complete.
    std::vector<AccountStoreData> before;
    std::vector<AccountStoreData> paid;
    for (const AccountPtr& account : due) {
        before.push_back(*locked.Data(account->Address()));
        AccountStoreData data = before.back();
        (void)data.moveRewards(RewardMove::Complete, data.deservedRewards);
        data.prevTransferBlockHeight = static_cast<uint32_t>(height);
        paid.push_back(std::move(data));
    }
    auto writes_of = [&](const std::vector<AccountStoreData>& totals) {
        std::vector<RecordWrite> writes;
        for (size_t i = 0; i < due.size(); ++i) writes.push_back({due[i]->Address(), &totals[i]});
        return writes;
    };
    auto apply = [&](const std::vector<AccountStoreData>& totals) {
        for (size_t i = 0; i < due.size(); ++i) *locked.Data(due[i]->Address()) = totals[i];
    };

    std::lock_guard<std::mutex> payments(paymentsMutex_);
    // Stored with the paid totals before anyone may take it: after a crash the stored payment is put
    // into the transaction pool again, and the same totals are never paid a second time.
    Result<uint32_t> number = store_->savePayment(*tx, writes_of(paid));
    if (!number.ok()) {
        core::sys::PrintLine("[Miner Pool Transfer Error] saveTransferTx error " + number.error().text());
        return;
    }
    apply(paid);
    if (Error err = txpool_->AddTx(tx); err) {
        core::sys::PrintLine("[Miner Pool Transfer Error] AddTx error " + err.text());
        // Refused, so no one carries it: the payment is taken back and the same accounts are due again.
        // Should that write fail, the payment stays stored and goes to the pool again after the next block.
        if (Error undo = store_->revertPayment(*number, writes_of(before)); undo) {
            core::sys::PrintLine("[Miner Pool Transfer Error] " + undo.text());
            return;
        }
        apply(before);
        return;
    }
    core::sys::Printf(" --> --> --> --> miner pool transfer to %d address cost amount: %s, fee: %s.\n",
                      tx->GetActions().size(), total.ToFinString(), fee->ToFinString());
}

void MinerPool::ResubmitUnminedPayments() {
    if (txpool_ == nullptr || blockchain_ == nullptr) return;
    std::lock_guard<std::mutex> payments(paymentsMutex_);
    for (const uint32_t number : store_->unminedPayments()) {
        const Result<core::interfaces::TransactionPtr> parsed = StoredPayment(store_->readTransferTx(number));
        if (!parsed.ok()) {
            core::sys::PrintLine(
                core::sys::Sprintf("[Miner Pool Transfer Error] stored payment %d cannot be read: %s", number,
                                   parsed.error().text()));
            continue;
        }
        const core::interfaces::TransactionPtr tx = *parsed;
        core::interfaces::ChainStatePtr state = blockchain_->State();
        if (!state || state->BlockStore() == nullptr) return;
        Result<bool> in_block = state->BlockStore()->TransactionIsExist(tx->Hash());
        if (!in_block.ok()) continue;
        if (*in_block) {
            if (Error err = store_->dropUnminedPayment(number); err) core::sys::PrintLine(err.text());
            continue;
        }
        if (txpool_->CheckTxExistByHash(tx->Hash())) continue;
        if (Error err = txpool_->AddTx(tx); err)
            core::sys::PrintLine("[Miner Pool Transfer Error] AddTx error " + err.text());
    }
}

}  // namespace tevrin::miner::minerpool
