// Miner: the node's block producer. For every new chain tip it builds the next block from the pool's
// transactions through the engine, sets the coinbase message and reward address, hands the block to its
// proof-of-work back end and inserts the solved block with the origin mark "mining". It starts again
// whenever a block found by a peer or by itself is inserted, and after a failed insert of its own block.
//
// Built and wired by start-up (back end, engine, pool, then the feed subscription of
// NewBlockOnInsertCh), which then calls Start and StartMining. A task pauses before it builds its block
// while the engine can insert none (see BlockChain::ReadyToInsert) and goes on when it can again. Threads:
// the loop and the mining thread, both owned. The mining thread runs the mining tasks one after the other,
// so there is never more than one: a task keeps its place through the wait and the insert of its solved
// block, and a stopped task ends before the next one begins. Every public method is thread-safe.
#pragma once

#include <condition_variable>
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
    // Sets the status to mining (nothing when it is already); the mining thread then runs a task as soon
    // as the one before has ended. Fails with "[Miner] powserver is not be set." without a back end.
    [[nodiscard]] core::sys::Error StartMining();
    // Sets the status to idle and stops the running task, if any: its own stop mark and queue, then the
    // back end's search. Nothing when the status is idle already.
    void StopMining();

    // The status: true from StartMining until the running task receives a solved block or is stopped.
    bool IsMining() const;
    // The task the mining thread is running (0 or 1), from its start to its end: a stopped task winding
    // down and one waiting to insert its solved block included.
    size_t LiveMiningTasks() const;

  private:
    // One mining task: its own stop mark (also handed to the back end) and the queue on which the back
    // end delivers its solved block. Closing the queue is the task's stop signal.
    struct MiningTask {
        core::interfaces::MiningStopPtr stop;
        std::shared_ptr<core::sys::Channel<core::interfaces::BlockPtr>> output;
    };
    using MiningTaskPtr = std::shared_ptr<MiningTask>;

    void Loop();
    // Sets the status to mining and wakes the mining thread, started the first time; nothing when the
    // status is mining already or the miner closes.
    void SetMiningStatus();
    // The mining thread: waits for the status, runs one task, and so on until the miner closes.
    void Work();
    void DoStartMining(const MiningTaskPtr& task);
    // Waits unless the miner closes first; false when it did.
    bool SleepUnlessClosing(std::chrono::milliseconds duration);
    // Waits while the engine can insert no block (its data folder short of space, or a failed write),
    // saying so once; false when the task was stopped meanwhile.
    bool WaitUntilReadyToInsert(const MiningTask& task);
    void InsertMinedBlock(const core::interfaces::BlockPtr& block);

    const MinerConfig config_;
    core::interfaces::BlockChain* blockchain_ = nullptr;
    core::interfaces::TxPool* txpool_ = nullptr;
    core::interfaces::PowServer* powserver_ = nullptr;
    const std::shared_ptr<core::sys::Channel<core::interfaces::BlockPtr>> newBlockOnInsertCh_;

    // Guards isMiningStatus_, current_, closing_ and the start of worker_. Held while a stop reaches the
    // back end, so no newer task can begin its search before the stop of the older one is done.
    mutable std::mutex mutex_;
    std::condition_variable wake_;  // the status was set, or the miner closes
    bool isMiningStatus_ = false;
    MiningTaskPtr current_;  // the task the mining thread runs, from its start to its end
    bool closing_ = false;

    std::thread loop_;
    std::thread worker_;  // the mining thread, started by the first StartMining
};

}  // namespace tevrin::miner::miner
