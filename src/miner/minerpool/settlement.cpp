// The pool's accounting after a find and after each new block: settlement of a closed period,
// confirmation of credited blocks that stayed in the chain, and the check of a found block.
#include <gmpxx.h>

#include "core/interfaces/block_store.hpp"
#include "core/sys/output.hpp"
#include "miner/minerpool/miner_pool.hpp"
#include "miner/minerpool/reward_split.hpp"
#include "mint/coinbase/reward_schedule.hpp"

namespace tevrin::miner::minerpool {

using core::sys::Error;

namespace {

// The chain's block hash at a height; nothing when it cannot be read.
std::optional<core::fields::Bytes32> ChainHashAt(core::interfaces::BlockChain& blockchain, uint64_t height) {
    core::interfaces::ChainStatePtr state = blockchain.State();
    if (!state || state->BlockStore() == nullptr) return std::nullopt;
    core::sys::Result<std::optional<core::fields::Bytes32>> hash =
        state->BlockStore()->ReadBlockHashByHeight(height);
    if (!hash.ok()) return std::nullopt;
    return *hash;
}

}  // namespace

void MinerPool::SettleOneSuccessPeriod(const PeriodPtr& period, uint64_t height,
                                       const core::fields::Bytes32& hash) {
    // A block that left the chain before its settlement credits nobody.
    const std::optional<core::fields::Bytes32> in_chain = ChainHashAt(*blockchain_, height);
    if (!in_chain || *in_chain != hash) return;

    struct Entry {
        AccountPtr account;
        mpz_class worth;
        bool finder = false;
        int64_t amount = 0;
    };
    std::vector<Entry> entries;
    mpz_class total = 0;
    bool found = false;
    for (const AccountPtr& account : period->GetAccounts()) {
        for (const ClientPtr& client : account->Clients()) client->Close();
        const core::interfaces::BlockPtr mined = account->MiningSuccessBlock();
        Entry entry{account, account->GetRealtimePowWorth(), mined && mined->Hash() == hash, 0};
        found = found || entry.finder;
        total += entry.worth;
        entries.push_back(std::move(entry));
    }
    if (!found) return;

    const uint8_t coins = mint::coinbase::BlockCoinBaseRewardNumber(height);
    const int64_t third = NetRewardThird(coins, config_.FeePercentage);
    for (Entry& entry : entries) {
        // The finder's third does not depend on the period's worth, which may be 0 when every reported
        // hash had the least worth.
        entry.amount = WorkShare(entry.worth, total, third) + (entry.finder ? third : 0);
        if (entry.amount > 0)
            entry.account->StoreData()->appendUnconfirmedRewards(static_cast<uint32_t>(height),
                                                                 static_cast<uint64_t>(entry.amount));
        if (entry.finder)
            entry.account->StoreData()->Change([&](AccountStoreData& data) {
                data.findBlocks += 1;
                data.findCoins += coins;
            });
    }
    for (const Entry& entry : entries) {
        if (entry.amount <= 0 && !entry.finder) continue;
        if (Error err = store_->saveAccountStoreData(entry.account->Address(), *entry.account->StoreData());
            err)
            core::sys::PrintLine(err.text());
    }
    if (Error err = store_->saveFoundBlockHash(static_cast<uint32_t>(height), hash); err)
        core::sys::PrintLine(err.text());
}

void MinerPool::ConfirmRewards(uint64_t height, const PeriodPtr& period) {
    std::lock_guard<std::mutex> lock(periodChange_);
    const uint64_t delay = static_cast<uint64_t>(config_.DelayedConfirmRewardHeight);
    if (height < 2 * delay) return;
    for (const AccountPtr& account : period->GetAccounts()) {
        SharedAccountStoreData& data = *account->StoreData();
        std::optional<UnconfirmedReward> entry =
            data.unshiftUnconfirmedRewards(static_cast<uint32_t>(height - delay));
        if (!entry) continue;
        // A block no longer in the chain drops its entry; its amount stays unconfirmed.
        if (CheckBlockHeightMiningSuccess(entry->height))
            (void)data.moveRewards(RewardMove::Deserved, entry->amount);
        // Saved after the move, so that a restart in between cannot lose the confirmed amount.
        if (Error err = store_->saveAccountStoreData(account->Address(), data); err)
            core::sys::PrintLine(err.text());
    }
}

bool MinerPool::CheckBlockHeightMiningSuccess(uint64_t height) {
    if (auto it = checkBlockHeightMiningDict_.find(height); it != checkBlockHeightMiningDict_.end())
        return it->second;
    const std::optional<core::fields::Bytes32> found =
        store_->readFoundBlockHash(static_cast<uint32_t>(height));
    if (!found) return false;
    const std::optional<core::fields::Bytes32> in_chain = ChainHashAt(*blockchain_, height);
    if (!in_chain) return false;
    if (checkBlockHeightMiningDict_.size() > kMiningCheckCacheLimit) checkBlockHeightMiningDict_.clear();
    const bool same = *found == *in_chain;
    checkBlockHeightMiningDict_[height] = same;
    return same;
}

}  // namespace tevrin::miner::minerpool
