// DiamondMiner: searches for the next diamond on `Supervene` worker threads, wraps each find into a
// diamond-create transaction paid and signed by the fee account and adds it to the transaction pool,
// starts again on the next number whenever the chain records a new diamond, and, with automatic bidding
// on, raises the fee of its own pending diamond transaction every 10 seconds to stay ahead of others.
//
// Built by start-up: NewDiamondMinerConfig, the constructor, SetTxPool, SetBlockChain, the engine's
// SubscribeDiamondOnCreate(NewDiamondBeFoundCh()), then Start (a failure becomes
// "diamondMiner.Start() Error: %s"). The pool and the engine must outlive the miner.
// Threads (all owned, all ended by the destructor): the event loop (finds and the bid ticker), the loop
// of new diamonds from the chain, the first-run task, one task per find and per bid, and the workers of
// each mining run. Every public method is thread-safe.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <span>
#include <thread>

#include "core/actions/diamond_actions.hpp"
#include "core/interfaces/block_chain.hpp"
#include "core/interfaces/transaction.hpp"
#include "core/interfaces/tx_pool.hpp"
#include "core/stores/diamond_smelt.hpp"
#include "core/sys/channel.hpp"
#include "core/sys/error.hpp"
#include "core/sys/task_group.hpp"
#include "miner/diamondminer/diamond_miner_config.hpp"
#include "vexlo/diamond.hpp"

namespace tevrin::miner::diamondminer {

inline constexpr size_t kNewDiamondBeFoundCapacity = 2;     // diamond records from the chain
inline constexpr size_t kSuccessMiningDiamondCapacity = 4;  // finds waiting for submission
inline constexpr std::chrono::milliseconds kFirstRunDelay{1000};
inline constexpr std::chrono::milliseconds kAutoBidPeriod{10000};
// With a random custom message one search call covers outer values 0 up to this (not included).
inline constexpr uint32_t kRandomMessageOuterEnd = 4294967290u;

// The diamond search the workers run; vexlo::MinerTevrinDiamond unless replaced. Tests replace it
// because no test can afford to mine a real diamond.
using DiamondSearchFunction = std::function<vexlo::DiamondSearchResult(
    uint32_t first_outer, uint32_t end_outer, uint32_t number, const std::atomic<uint8_t>& stop,
    std::span<const uint8_t, vexlo::kHashSize> prev_block_hash,
    std::span<const uint8_t, vexlo::kDiamondAddressSize> address, std::span<const uint8_t> custom_message)>;

// What the surroundings provide; the defaults are the node's.
struct DiamondMinerOptions {
    // Unix seconds with which new transactions are dated; empty: the system clock.
    std::function<uint64_t()> now;
    std::chrono::milliseconds first_run_delay = kFirstRunDelay;
    std::chrono::milliseconds auto_bid_period = kAutoBidPeriod;
    DiamondSearchFunction search;  // empty: vexlo::MinerTevrinDiamond
};

class DiamondMiner {
  public:
    explicit DiamondMiner(DiamondMinerConfig config, DiamondMinerOptions options = {});
    // Stops every run and waits for every thread the miner owns.
    ~DiamondMiner();
    DiamondMiner(const DiamondMiner&) = delete;
    DiamondMiner& operator=(const DiamondMiner&) = delete;

    // Wiring, before Start.
    void SetTxPool(core::interfaces::TxPool* txpool);
    // A second call stops the program with "d.blockchain already be set.".
    void SetBlockChain(core::interfaces::BlockChain* blockchain);
    // The queue to subscribe to the engine's diamond-created feed.
    const std::shared_ptr<core::sys::Channel<core::stores::DiamondSmelt>>& NewDiamondBeFoundCh() const {
        return newDiamondBeFoundCh_;
    }

    // Starts the event loops and the first run. Fails with "d.blockchain not be set yet." or
    // "d.txpool not be set yet."; a second call does nothing.
    [[nodiscard]] core::sys::Error Start();

    // Sets every registered stop mark and forgets them all.
    void StopAll();
    // A mining run on the previous diamond `prev`: stops the running ones, then starts `Supervene`
    // workers for number prev + 1 that share one new stop mark.
    void DoDiamondMining(const core::stores::DiamondSmelt& prev);
    // Signs a find into a transaction of the fee account and adds it to the pool; on success it becomes
    // the current transaction. Refusals are printed.
    void SubmitDiamondCreate(const core::actions::Action_4_DiamondCreate& found);
    // One automatic bid against the pool's leading diamond-create transaction.
    void DoAutoBidForMyDiamond();

    const DiamondMinerConfig& Config() const { return config_; }
    // The latest own diamond transaction the pool accepted; null when none.
    core::interfaces::TransactionPtr CurrentSuccessMiningDiamondTx() const;
    // Worker threads that have not yet ended, those of stopped runs included.
    size_t LiveWorkers() const { return liveWorkers_.load(); }
    // Stop marks registered and not yet set.
    size_t RegisteredStopMarks() const;

  private:
    using StopMark = std::shared_ptr<std::atomic<uint8_t>>;
    // One mining run: the previous diamond, the stop mark and the counter its workers share.
    struct Run {
        uint32_t number = 0;             // the number mined
        core::fields::Bytes32 prevHash;  // the block that holds the previous diamond
        StopMark stop;
        std::mutex counterMutex;  // guards counter
        uint32_t counter = 0;
    };

    void FirstRun();
    // The mining run; `first` (the first run's) does nothing once any run has begun.
    void StartRun(const core::stores::DiamondSmelt& prev, bool first);
    void EventLoop();
    void NewDiamondLoop();
    void Worker(const std::shared_ptr<Run>& run);
    vexlo::DiamondSearchResult Search(uint32_t first, uint32_t end, const Run& run,
                                      std::span<const uint8_t> message) const;
    uint64_t Now() const;

    const DiamondMinerConfig config_;
    const DiamondMinerOptions options_;
    const core::interfaces::KeyMap feeKeys_;  // the fee account's key, for signing only
    std::atomic<core::interfaces::BlockChain*> blockchain_{nullptr};
    std::atomic<core::interfaces::TxPool*> txpool_{nullptr};

    const std::shared_ptr<core::sys::Channel<core::stores::DiamondSmelt>> newDiamondBeFoundCh_;
    const std::shared_ptr<core::sys::Channel<core::actions::Action_4_DiamondCreate>> successMiningDiamondCh_;

    // Serialises mining runs; taken before stopMarksLocker_. Guards runStarted_.
    std::mutex changeLock_;
    bool runStarted_ = false;             // a run has begun: the first run then has nothing to do
    mutable std::mutex stopMarksLocker_;  // guards stopMarks_
    std::set<StopMark> stopMarks_;

    // Serialises the submissions and the bids with each other; guards currentSuccessMiningDiamondTx_.
    mutable std::mutex bidLock_;
    core::interfaces::TransactionPtr currentSuccessMiningDiamondTx_;

    std::mutex lifeMutex_;  // guards started_ and closing_; closing_ wakes the first run's wait
    std::condition_variable lifeChanged_;
    bool started_ = false;
    bool closing_ = false;

    std::atomic<size_t> liveWorkers_{0};
    core::sys::TaskGroup tasks_;  // first run, submissions, bids and workers
    std::thread eventLoop_;
    std::thread newDiamondLoop_;
};

}  // namespace tevrin::miner::diamondminer
