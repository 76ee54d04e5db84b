// RealtimePeriod: one accounting period of the mining pool, from one block the pool found to the next:
// the block being mined (the miner's template, changed in place for every piece of work handed out),
// the addresses that work in it, and the block found in it. Built by the pool under its period lock;
// used by the connection tasks, the pool's loop, the accounting tasks and the console. Thread-safe.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

#include "core/fields/bytes_n.hpp"
#include "core/interfaces/block.hpp"
#include "core/interfaces/pow_server.hpp"
#include "core/sys/channel.hpp"
#include "miner/minerpool/client.hpp"
#include "miner/minerpool/pool_account.hpp"

namespace tevrin::miner::minerpool {

using BlockOutput = std::shared_ptr<core::sys::Channel<core::interfaces::BlockPtr>>;

class RealtimePeriod {
  public:
    RealtimePeriod() = default;
    RealtimePeriod(const RealtimePeriod&) = delete;
    RealtimePeriod& operator=(const RealtimePeriod&) = delete;

    // ---- the addresses of the period

    AccountPtr FindAccount(const core::fields::Bytes21& address) const;
    void PutAccount(const AccountPtr& account);
    // In map order.
    std::vector<AccountPtr> GetAccounts() const;

    // ---- the work

    // New work from the miner: its template, where a found block goes and the mining task's stop mark.
    // Work numbers start again from 0.
    void SetWork(core::interfaces::BlockPtr block, BlockOutput output, core::interfaces::MiningStopPtr stop);
    core::interfaces::BlockPtr TargetBlock() const;
    std::optional<uint64_t> TargetHeight() const;
    // Whether `block` is still the work the miner waits for: the target, its mining task not stopped.
    bool IsLiveTarget(const core::interfaces::BlockPtr& block) const;

    // Hands the client the next work number: writes it into the target's coinbase message, sets the new
    // merkle root, notes the work item and queues the 98-byte work message. False without a target.
    bool SendMiningStuff(Client& client);

    // The block as the worker solved it: a copy of `block` (a target of this period) with the work
    // number written into its coinbase, the nonce and merkle root set, marked "mining", hash computed.
    core::interfaces::BlockPtr BuildFoundBlock(const core::interfaces::BlockPtr& block,
                                               uint32_t coinbase_msg_num, uint32_t nonce) const;
    BlockOutput Output() const;

    void SetMiningSuccessBlock(core::interfaces::BlockPtr block);
    core::interfaces::BlockPtr MiningSuccessBlock() const;

  private:
    mutable std::mutex accountsMutex_;  // guards realtimeAccounts_
    std::unordered_map<core::fields::Bytes21, AccountPtr> realtimeAccounts_;

    // Serialises handing out work: guards targetBlock_ (its contents too), autoIncrementCoinbaseMsgNum_,
    // outputBlockCh_, stop_, miningSuccessBlock_.
    mutable std::mutex changeLock_;
    core::interfaces::BlockPtr targetBlock_;
    uint32_t autoIncrementCoinbaseMsgNum_ = 0;
    BlockOutput outputBlockCh_;
    core::interfaces::MiningStopPtr stop_;
    core::interfaces::BlockPtr miningSuccessBlock_;
};

using PeriodPtr = std::shared_ptr<RealtimePeriod>;

}  // namespace tevrin::miner::minerpool
