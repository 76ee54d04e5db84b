/*
 * Keeps two separately locked groups of state: the account map, and the work together with the
 * block found. SetWork installs a template and restarts the numbering, and SendMiningStuff then
 * edits that one template in place for each piece of work and gives the client a copy of its head.
 * Since the template moves on, BuildFoundBlock takes the number from the caller and repeats the
 * coinbase edit on a copy.
 */
#include "miner/minerpool/realtime_period.hpp"

#include "core/blocks/merkle.hpp"
#include "core/sys/output.hpp"
#include "miner/message/pow_master_msg.hpp"
#include "mint/coinbase/coinbase_tx.hpp"

namespace tevrin::miner::minerpool {

using core::interfaces::BlockPtr;

AccountPtr RealtimePeriod::FindAccount(const core::fields::Bytes21& address) const {
    std::lock_guard<std::mutex> lock(accountsMutex_);
    auto it = realtimeAccounts_.find(address);
    return it == realtimeAccounts_.end() ? nullptr : it->second;
}

void RealtimePeriod::PutAccount(const AccountPtr& account) {
    std::lock_guard<std::mutex> lock(accountsMutex_);
    realtimeAccounts_[account->Address()] = account;
}

// Copies the pointers out, so the caller can loop and call into accounts without holding the map's
// lock.
std::vector<AccountPtr> RealtimePeriod::GetAccounts() const {
    std::lock_guard<std::mutex> lock(accountsMutex_);
    std::vector<AccountPtr> out;
    out.reserve(realtimeAccounts_.size());
    for (const auto& [address, account] : realtimeAccounts_) out.push_back(account);
    return out;
}

void RealtimePeriod::SetWork(BlockPtr block, BlockOutput output, core::interfaces::MiningStopPtr stop) {
    std::lock_guard<std::mutex> lock(changeLock_);
    // Numbers count within one template, so the reset shares the lock with the swap; a work item
    // carries its block beside its number, which keeps number 1 of two templates apart.
    autoIncrementCoinbaseMsgNum_ = 0;
    targetBlock_ = std::move(block);
    outputBlockCh_ = std::move(output);
    stop_ = std::move(stop);
}

BlockPtr RealtimePeriod::TargetBlock() const {
    std::lock_guard<std::mutex> lock(changeLock_);
    return targetBlock_;
}

std::optional<uint64_t> RealtimePeriod::TargetHeight() const {
    std::lock_guard<std::mutex> lock(changeLock_);
    if (!targetBlock_) return std::nullopt;
    return targetBlock_->GetHeight();
}

bool RealtimePeriod::IsLiveTarget(const BlockPtr& block) const {
    std::lock_guard<std::mutex> lock(changeLock_);
    // Compares pointers, not contents: a copy of the target is not live. Without a stop mark the
    // target counts as running.
    return block && block == targetBlock_ && !(stop_ && stop_->Stopped());
}

bool RealtimePeriod::SendMiningStuff(Client& client) {
    message::PowMasterMsg msg;
    {
        std::lock_guard<std::mutex> lock(changeLock_);
        if (!targetBlock_) return false;
        const uint32_t number = ++autoIncrementCoinbaseMsgNum_;
        mint::coinbase::UpdateBlockCoinbaseMessageForMiner(*targetBlock_, number);
        // The root depends on the coinbase just changed, and the head is copied last, so it
        // carries this number's root.
        targetBlock_->SetMrklRoot(core::blocks::CalculateMrklRoot(targetBlock_->GetTransactions()));
        targetBlock_->Fresh();
        BlockPtr head = targetBlock_->CopyHeadMetaForMining();
        client.AddWorkItem(WorkItem{targetBlock_, number, head});
        msg.Status.value = message::kPowStatusExhausted;
        msg.CoinbaseMsgNum.value = number;
        msg.BlockHeadMeta = std::move(head);
    }
    // Works on the local message only, so other clients can get work meanwhile.
    core::sys::Result<core::sys::Bytes> bytes = msg.Serialize();
    if (!bytes.ok()) core::sys::Fatal("the pool's work message cannot be written: " + bytes.error().text());
    client.Send(std::move(bytes).value());
    return true;
}

BlockPtr RealtimePeriod::BuildFoundBlock(const BlockPtr& block, uint32_t coinbase_msg_num,
                                         uint32_t nonce) const {
    BlockPtr copy;
    {
        // The target may be changing in place for the next piece of work.
        std::lock_guard<std::mutex> lock(changeLock_);
        copy = block->CopyForMining();
    }
    // The copied target may already carry a later number, say 5 when work 3 was solved; writing 3
    // again restores the solved coinbase. Root and nonce must be in place before HashFresh.
    mint::coinbase::UpdateBlockCoinbaseMessageForMiner(*copy, coinbase_msg_num);
    copy->SetNonce(nonce);
    copy->SetMrklRoot(core::blocks::CalculateMrklRoot(copy->GetTransactions()));
    copy->SetOriginMark(core::interfaces::kOriginMining);
    copy->HashFresh();
    return copy;
}

BlockOutput RealtimePeriod::Output() const {
    std::lock_guard<std::mutex> lock(changeLock_);
    return outputBlockCh_;
}

void RealtimePeriod::SetMiningSuccessBlock(BlockPtr block) {
    std::lock_guard<std::mutex> lock(changeLock_);
    miningSuccessBlock_ = std::move(block);
}

BlockPtr RealtimePeriod::MiningSuccessBlock() const {
    std::lock_guard<std::mutex> lock(changeLock_);
    return miningSuccessBlock_;
}

}  // namespace tevrin::miner::minerpool
