// LocalCPUPowMaster: runs search passes over a block's whole 32-bit nonce space on the local processor,
// one worker thread per configured thread over equal, disjoint portions. Each pass puts exactly one
// PowMasterMsg on its queue: found (1), exhausted (0) or stopped (2). Starting a pass stops every pass
// still running. Built by FullNodePowWrap; Excavate is called from the mining task, StopMining from the
// miner's loop; thread-safe. The destructor stops all passes and waits for their threads.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>

#include "core/interfaces/block.hpp"
#include "core/interfaces/pow_server.hpp"
#include "core/sys/channel.hpp"
#include "core/sys/task_group.hpp"
#include "miner/localcpu/cpu_worker.hpp"
#include "miner/message/pow_master_msg.hpp"

namespace tevrin::miner::localcpu {

inline constexpr uint32_t kNonceSpaceEnd = 4294967295u;  // 2^32 - 1: the nonces below it are split

struct LocalCPUPowMasterConfig {
    uint32_t Concurrent = 1;       // worker threads per pass, at least 1
    bool ReturnPowerHash = false;  // always false in the node
};

class LocalCPUPowMaster {
  public:
    explicit LocalCPUPowMaster(LocalCPUPowMasterConfig config,
                               NonceSearchFn search = vexlo::MinerNonceHashVEXLO);
    ~LocalCPUPowMaster();
    LocalCPUPowMaster(const LocalCPUPowMaster&) = delete;
    LocalCPUPowMaster& operator=(const LocalCPUPowMaster&) = delete;

    // Stops the passes still running and starts one over the block, whose coinbase carries
    // `coinbase_msg_num`; returns at once. When `stop` is already set no pass starts and Status 2 is
    // sent at once; a stop set later reaches the pass through StopMining.
    void Excavate(const core::interfaces::BlockPtr& block, uint32_t coinbase_msg_num,
                  const core::interfaces::MiningStopPtr& stop,
                  std::shared_ptr<core::sys::Channel<message::PowMasterMsg>> out);

    // Sets the stop mark of every pass still running.
    void StopMining();

    // Passes whose workers have not all ended yet.
    size_t RunningPasses() const;

    const LocalCPUPowMasterConfig& Config() const { return config_; }

  private:
    using StopMark = std::shared_ptr<std::atomic<uint8_t>>;

    void RunPass(const core::interfaces::BlockPtr& block, uint32_t coinbase_msg_num, const StopMark& mark,
                 const std::shared_ptr<core::sys::Channel<message::PowMasterMsg>>& out);
    void StopAllLocked();

    const LocalCPUPowMasterConfig config_;
    const NonceSearchFn search_;

    // Guards stopMarks_; held from the check of a task's stop through the start of its pass, so that a
    // stop either comes before that check or finds the new pass's mark.
    mutable std::mutex stepLock_;
    std::set<StopMark> stopMarks_;
    core::sys::TaskGroup passes_;  // one thread per pass; each pass owns its worker threads
};

}  // namespace tevrin::miner::localcpu
