// Miner: the node's block producer. For every new chain tip it builds the next block from the pool's
// transactions through the engine, sets the coinbase message and reward address, hands the block to its
// proof-of-work back end and inserts the solved block with the origin mark "mining". It starts again
// whenever a block found by a peer or by itself is inserted, and after a failed insert of its own block.
//
// Built and wired by start-up (back end, engine, pool, then the feed subscription of
// NewBlockOnInsertCh), which then calls Start and StartMining. A task pauses before it builds its block
// while the engine can insert none (see BlockChain::ReadyToInsert) and goes on when it can again. Threads:
// the loop (owned), at most one live mining task at a time (owned; a stopped task may still be winding down,
// but it can no longer reach the back end, the status or the newer task). Every public method is thread-safe.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

#include "core/interfaces/block.hpp"
#include "core/interfaces/block_chain.hpp"
#include "core/interfaces/pow_server.hpp"
#include "core/interfaces/tx_pool.hpp"
#include "core/sys/channel.hpp"
#include "core/sys/error.hpp"
#include "core/sys/task_group.hpp"
#include "miner/miner/miner_config.hpp"

namespace tevrin::miner::miner {

inline constexpr uint32_t kMiningCopyMaxTxs = 2000;            // transactions taken from the pool
inline constexpr uint32_t kMiningCopyMaxSize = 2 * 1000000;    // bytes: twice the block size limit
inline constexpr uint64_t kFoundBlockWaitBelowHeight = 28800;  // block height
inline constexpr auto kFoundBlockWait = std::chrono::seconds(1);
inline constexpr auto kRestartPause = std::chrono::milliseconds(10);  // between a stop and the new start
inline constexpr size_t kNewBlockOnInsertCapacity = 4;                // blocks
inline constexpr auto kInsertReadyPoll = std::chrono::seconds(1);     // between two looks while paused

class Miner {
  public:
    explicit Miner(MinerConfig config);
    // Ends the loop, stops the mining task and waits for every thread the miner owns.
    ~Miner();
    Miner(const Miner&) = delete;
    Miner& operator=(const Miner&) = delete;

    // Wiring, before Start; the objects must outlive the miner.
    void SetBlockChain(core::interfaces::BlockChain* blockchain) { blockchain_ = blockchain; }
    void SetTxPool(core::interfaces::TxPool* txpool) { txpool_ = txpool; }
    void SetPowServer(core::interfaces::PowServer* powserver) { powserver_ = powserver; }
    // The queue to subscribe to the engine's validated-block-inserted feed.
    const std::shared_ptr<core::sys::Channel<core::interfaces::BlockPtr>>& NewBlockOnInsertCh() const {
        return newBlockOnInsertCh_;
    }

    // Starts the loop task; never fails.
    [[nodiscard]] core::sys::Error Start();
    // Starts a mining task unless one is live. Fails with "[Miner] powserver is not be set." without a
    // back end.
    [[nodiscard]] core::sys::Error StartMining();
    // Stops the live mining task, if any: its own stop mark and queue, then the back end's search.
    void StopMining();

    // True while a mining task is live and has not yet received a solved block.
    bool IsMining() const;
    // Mining tasks whose threads have not yet ended, stopped ones winding down included.
    size_t LiveMiningTasks() const { return liveTasks_.load(); }

  private:
    // One mining task: its own stop mark (also handed to the back end) and the queue on which the back
    // end delivers its solved block. Closing the queue is the task's stop signal.
    struct MiningTask {
        core::interfaces::MiningStopPtr stop;
        std::shared_ptr<core::sys::Channel<core::interfaces::BlockPtr>> output;
    };
    using MiningTaskPtr = std::shared_ptr<MiningTask>;

    void Loop();
    void DoStartMining(const MiningTaskPtr& task);
    // Waits while the engine can insert no block (its data folder short of space, or a failed write),
    // saying so once; false when the task was stopped meanwhile.
    bool WaitUntilReadyToInsert(const MiningTask& task);
    // Clears the status when `task` is still the live one; a stale task leaves a newer one alone.
    void ReleaseTask(const MiningTask& task);
    void InsertMinedBlock(const core::interfaces::BlockPtr& block);

    const MinerConfig config_;
    core::interfaces::BlockChain* blockchain_ = nullptr;
    core::interfaces::TxPool* txpool_ = nullptr;
    core::interfaces::PowServer* powserver_ = nullptr;
    const std::shared_ptr<core::sys::Channel<core::interfaces::BlockPtr>> newBlockOnInsertCh_;

    // Guards current_ (set while the status is 1). Held while a stop reaches the back
    // end, so no newer task can begin its search before the stop of the older one is done.
    mutable std::mutex mutex_;
    MiningTaskPtr current_;

    std::atomic<size_t> liveTasks_{0};
    core::sys::TaskGroup tasks_;  // the mining tasks
    std::thread loop_;
};

}  // namespace tevrin::miner::miner
