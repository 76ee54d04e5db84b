// The pool's accounting after a find and after each new block: settlement of a closed period (live, or
// kept in the store across a restart), confirmation of credited blocks that stayed in the chain, and the
// check of a found block.
#include <gmpxx.h>

#include <algorithm>

#include "core/interfaces/block_store.hpp"
#include "core/sys/output.hpp"
#include "miner/minerpool/locked_records.hpp"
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

bool MinerPool::InChain(uint64_t height, const core::fields::Bytes32& hash) const {
    const std::optional<core::fields::Bytes32> in_chain = ChainHashAt(*blockchain_, height);
    return in_chain && *in_chain == hash;
}

void MinerPool::DropUnsettledFind(uint64_t height, const core::fields::Bytes32& hash) {
    if (Error err = store_->dropUnsettledFind(static_cast<uint32_t>(height), hash); err)
        core::sys::PrintLine(err.text());
}

void MinerPool::SettleOneSuccessPeriod(const PeriodPtr& period, uint64_t height,
                                       const core::fields::Bytes32& hash) {
    // A block that left the chain before its settlement credits nobody.
    if (!InChain(height, hash)) return DropUnsettledFind(height, hash);
    std::vector<SettleShare> shares;
    for (const AccountPtr& account : period->GetAccounts()) {
        for (const ClientPtr& client : account->Clients()) client->Close();
        const core::interfaces::BlockPtr mined = account->MiningSuccessBlock();
        shares.push_back({account->Address(), account->StoreData(), account->GetRealtimePowWorth(),
                          mined && mined->Hash() == hash});
    }
    SettleShares(height, hash, shares);
}

void MinerPool::SettleUnsettledFind(const UnsettledFind& find) {
    if (!InChain(find.height, find.hash)) return DropUnsettledFind(find.height, find.hash);
    std::vector<SettleShare> shares;
    for (const UnsettledWorth& account : find.accounts) {
        core::sys::Result<SharedAccountStoreDataPtr> record =
            RecordOf(account.address, account.prevTransferBlockHeight);
        // Left waiting in the store, to be settled after the next start.
        if (!record.ok()) return core::sys::PrintLine("[Miner Pool] " + record.error().text());
        shares.push_back({account.address, *record, account.worth, account.address == find.finder});
    }
    SettleShares(find.height, find.hash, shares);
}

void MinerPool::SettleShares(uint64_t height, const core::fields::Bytes32& hash,
                             const std::vector<SettleShare>& shares) {
    mpz_class total = 0;
    for (const SettleShare& share : shares) total += share.worth;
    if (std::none_of(shares.begin(), shares.end(), [](const SettleShare& s) { return s.finder; }))
        return DropUnsettledFind(height, hash);

    const uint8_t coins = mint::coinbase::BlockCoinBaseRewardNumber(height);
    const int64_t third = NetRewardThird(coins, config_.FeePercentage);
    std::vector<std::pair<core::fields::Bytes21, SharedAccountStoreDataPtr>> credited;
    std::vector<int64_t> amounts;
    for (const SettleShare& share : shares) {
        // The finder's third does not depend on the period's worth, which may be 0 when every reported
        // hash had the least worth.
        const int64_t amount = WorkShare(share.worth, total, third) + (share.finder ? third : 0);
        amounts.push_back(amount);
        if (amount > 0 || share.finder) credited.emplace_back(share.address, share.record);
    }

    // Every credited record stays locked from the change to its write, which holds the found block too.
    LockedRecords locked(credited);
    std::vector<std::pair<core::fields::Bytes21, AccountStoreData>> changed;
    for (size_t i = 0; i < shares.size(); ++i) {
        const SettleShare& share = shares[i];
        if (amounts[i] <= 0 && !share.finder) continue;
        AccountStoreData* current = locked.Data(share.address);
        if (current == nullptr) continue;
        AccountStoreData data = *current;
        if (amounts[i] > 0)
            data.appendUnconfirmedRewards(static_cast<uint32_t>(height), static_cast<uint64_t>(amounts[i]));
        if (share.finder) {
            data.findBlocks += 1;
            data.findCoins += coins;
        }
        changed.emplace_back(share.address, std::move(data));
    }
    std::vector<RecordWrite> writes;
    writes.reserve(changed.size());
    for (const auto& [address, data] : changed) writes.push_back({address, &data});
    // A failed write leaves nothing of the settlement, in the store or here; the find still waits in
    // the store and is settled after the next start.
    if (Error err = store_->saveSettlement(static_cast<uint32_t>(height), hash, writes); err)
        return core::sys::PrintLine(err.text());
    for (auto& [address, data] : changed) *locked.Data(address) = std::move(data);
}

void MinerPool::ConfirmRewards(uint64_t height, const PeriodPtr& period) {
    std::lock_guard<std::mutex> lock(periodChange_);
    const uint64_t delay = static_cast<uint64_t>(config_.DelayedConfirmRewardHeight);
    if (height < 2 * delay) return;
    for (const AccountPtr& account : period->GetAccounts()) {
        // The entry is taken, moved and written under the record's lock, so that no other write of the
        // record can store the entry gone while its amount is not yet deserved.
        account->StoreData()->Change([&](AccountStoreData& data) {
            std::optional<UnconfirmedReward> entry =
                data.unshiftUnconfirmedRewards(static_cast<uint32_t>(height - delay));
            if (!entry) return;
            // A block no longer in the chain drops its entry; its amount stays unconfirmed.
            if (CheckBlockHeightMiningSuccess(entry->height))
                (void)data.moveRewards(RewardMove::Deserved, entry->amount);
            if (Error err = store_->saveAccountStoreData(account->Address(), data); err)
                core::sys::PrintLine(err.text());
        });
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
