#include "miner/minerpool/client.hpp"

namespace tevrin::miner::minerpool {

void Client::SetRegistration(const core::fields::Bytes21& address, std::shared_ptr<Account> account) {
    std::lock_guard<std::mutex> lock(mutex_);
    address_ = address;
    account_ = std::move(account);
}

std::shared_ptr<Account> Client::TakeAccount() {
    std::lock_guard<std::mutex> lock(mutex_);
    // Moving leaves account_ empty, so a second call gives null; address_ stays, and Registered
    // remains true.
    return std::move(account_);
}

std::shared_ptr<Account> Client::BelongAccount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return account_;
}

bool Client::Registered() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return address_.has_value();
}

void Client::AddWorkItem(WorkItem item) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::erase_if(workItems_, [&](const WorkItem& held) { return held.miningBlock != item.miningBlock; });
    if (workItems_.size() >= kMaxWorkItemsPerClient) workItems_.erase(workItems_.begin());
    workItems_.push_back(std::move(item));
}

std::optional<WorkItem> Client::PopWorkItem(uint64_t height, uint32_t coinbase_msg_num,
                                            const core::fields::Bytes32& mrkl_root) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto it = workItems_.begin(); it != workItems_.end(); ++it) {
        if (it->miningCoinbaseMsgNum != coinbase_msg_num || it->sentHead->GetHeight() != height ||
            it->sentHead->GetMrklRoot() != mrkl_root)
            continue;
        // Moved out before the erase invalidates the iterator. Since the item is gone afterwards,
        // a repeated report of the same work finds nothing.
        WorkItem item = std::move(*it);
        workItems_.erase(it);
        return item;
    }
    return std::nullopt;
}

size_t Client::WorkItemCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return workItems_.size();
}

void Client::Send(core::sys::Bytes message) {
    if (!outbox_->TrySend(std::move(message))) conn_->Shutdown();
}

}  // namespace tevrin::miner::minerpool
