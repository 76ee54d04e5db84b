/*
 * Holds accepted transactions in a vector in arrival order and finds them by a linear scan over
 * their hashes. AddTx applies the test's refusal rule, then the duplicate check, then stores and
 * publishes. Copy requests are logged for the test to inspect and do not filter or sort the
 * result.
 */
#include "support/fake_tx_pool.hpp"

namespace tevrin::testing {

using core::interfaces::TransactionPtr;

// Skips the refusal rule and the duplicate check as well as the feed.
void FakeTxPool::Preload(const std::vector<TransactionPtr>& txs) {
    std::lock_guard lock(mu_);
    txs_.insert(txs_.end(), txs.begin(), txs.end());
}

void FakeTxPool::SetRefuse(std::function<bool(const core::interfaces::Transaction&)> refuse) {
    std::lock_guard lock(mu_);
    refuse_ = std::move(refuse);
}

std::vector<TransactionPtr> FakeTxPool::Contents() const {
    std::lock_guard lock(mu_);
    return txs_;
}

std::vector<PoolCopyArgs> FakeTxPool::CopyCalls() const {
    std::lock_guard lock(mu_);
    return copies_;
}

core::sys::Error FakeTxPool::AddTx(const TransactionPtr& trs) {
    std::lock_guard lock(mu_);
    // The rule runs with mu_ held, so it must not call back into this pool.
    if (refuse_ && refuse_(*trs)) return core::sys::Error("refused");
    for (const auto& held : txs_) {
        if (held->Hash() == trs->Hash()) return core::sys::Error("already in the pool");
    }
    txs_.push_back(trs);
    // Sent under the lock, as the pool does.
    if (!paused_) added_feed_.Send(trs);
    return core::sys::Error();
}

TransactionPtr FakeTxPool::CheckTxExistByHash(const core::fields::Bytes32& hash) {
    std::lock_guard lock(mu_);
    for (const auto& held : txs_) {
        if (held->Hash() == hash) return held;
    }
    return nullptr;
}

std::vector<TransactionPtr> FakeTxPool::CopyTxsOrderByFeePurity(uint64_t height, uint32_t count,
                                                                uint32_t size) {
    std::lock_guard lock(mu_);
    // The limits are only recorded: a count of 1 still returns all the transactions held.
    copies_.push_back(PoolCopyArgs{height, count, size});
    return txs_;
}

void FakeTxPool::PauseEventSubscribe() {
    std::lock_guard lock(mu_);
    // Adding still works while paused, but those transactions are not published later when events
    // resume.
    paused_ = true;
}

void FakeTxPool::RenewalEventSubscribe() {
    std::lock_guard lock(mu_);
    paused_ = false;
}

void FakeTxPool::SubscribeOnAddTxSuccess(std::shared_ptr<core::sys::Channel<TransactionPtr>> channel) {
    added_feed_.Subscribe(std::move(channel));
}

}  // namespace tevrin::testing
