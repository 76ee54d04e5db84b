// MinerPool: the block miner's proof-of-work back end that runs a mining pool. Remote workers connect
// over TCP, register with their reward address and are handed work as 98-byte records, each with its
// own coinbase message number; their reports are checked against the pool's own copy of the work
// before they count. Each address's work in a period is measured by the worth of its hashes; a found
// block goes to the miner, closes the period and is shared out 33 seconds later; confirmation and
// payment run after every new block (see settlement.cpp and transfer.cpp).
//
// Built by start-up with NewMinerPool, wired with SetBlockChain and SetTxPool, then Start. Threads, all
// owned and ended by Stop (or the destructor): the accept thread, a reader and a writer per worker
// connection, the pool's loop over found blocks, the delayed accounting tasks and the resubmission of
// stored payments after each new block. Excavate comes from
// the miner's mining task, the reads for the console from any thread.
//
// Locks: periodChange_ (periods and accounting steps) before periodsMutex_ (the two period pointers),
// before a period's own locks, before an account's and a client's. The address records' locks (in address
// order when several are held) come after periodChange_, then paymentsMutex_; the store's own mutex is
// taken last.
//
// What must survive a crash is written before it counts: a find waits in the store until its settlement,
// which is one write; a payment is stored with the paid totals before it goes to the transaction pool,
// and stored payments go back to the pool until a block carries them.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/account/account.hpp"
#include "core/fields/bytes_n.hpp"
#include "core/interfaces/block.hpp"
#include "core/interfaces/block_chain.hpp"
#include "core/interfaces/pow_server.hpp"
#include "core/interfaces/tx_pool.hpp"
#include "core/sys/channel.hpp"
#include "core/sys/error.hpp"
#include "core/sys/net/listener.hpp"
#include "core/sys/task_group.hpp"
#include "miner/message/pow_master_msg.hpp"
#include "miner/minerpool/client.hpp"
#include "miner/minerpool/pool_account.hpp"
#include "miner/minerpool/pool_config.hpp"
#include "miner/minerpool/pool_store.hpp"
#include "miner/minerpool/realtime_period.hpp"
#include "miner/minerpool/unsettled_find.hpp"

namespace tevrin::miner::minerpool {

inline constexpr std::chrono::milliseconds kRegisterDeadline{17000};    // a worker must register within
inline constexpr std::chrono::milliseconds kSettlementDelay{33000};     // from a find to its settlement
inline constexpr std::chrono::milliseconds kConfirmDelay{1000};         // from new work to confirmation
inline constexpr std::chrono::milliseconds kTransferDelay{1000};        // from confirmation to transfer
inline constexpr std::chrono::milliseconds kWriteTimeout{10000};        // for one message to a worker
inline constexpr std::chrono::milliseconds kRefusalWriteTimeout{1000};  // for a refusal text
inline constexpr size_t kFoundBlockQueueCapacity = 4;                   // found blocks waiting for the loop
inline constexpr size_t kMiningCheckCacheLimit = 255;                   // answers kept before a reset

// The pool's waits; start-up keeps the defaults, tests shorten them.
struct MinerPoolTimings {
    std::chrono::milliseconds registerDeadline = kRegisterDeadline;
    std::chrono::milliseconds settlementDelay = kSettlementDelay;
    std::chrono::milliseconds confirmDelay = kConfirmDelay;
    std::chrono::milliseconds transferDelay = kTransferDelay;
    bool loopbackOnly = false;  // listen on 127.0.0.1 only
};

class MinerPool final : public core::interfaces::PowServer {
  public:
    MinerPool(MinerPoolConfig config, MinerPoolTimings timings, std::unique_ptr<PoolStore> store);
    // Stop.
    ~MinerPool() override;
    MinerPool(const MinerPool&) = delete;
    MinerPool& operator=(const MinerPool&) = delete;

    // Set once; a second setting fails with "p.blockchain already be set.".
    [[nodiscard]] core::sys::Error SetBlockChain(core::interfaces::BlockChain* blockchain);
    void SetTxPool(core::interfaces::TxPool* txpool) { txpool_ = txpool; }

    // Fails with "p.blockchain not be set yet." without an engine, or with the listener's error; else
    // prints the listening line and starts accepting workers (an accept error is printed) and the loop,
    // schedules the settlement of the finds the store kept and puts its unmined payments into the
    // transaction pool.
    [[nodiscard]] core::sys::Error Start();
    // Ends every thread of the pool and closes the workers' connections; idempotent.
    void Stop();

    // Takes the miner's new template and returns at once; a found block is sent on `result` unless
    // `stop` is set by then. No work is taken when `stop` is already set.
    void Excavate(const core::interfaces::BlockPtr& block,
                  std::shared_ptr<core::sys::Channel<core::interfaces::BlockPtr>> result,
                  const core::interfaces::MiningStopPtr& stop) override;
    // Workers keep their work until the next Excavate.
    void StopMining() override {}

    // ---- reads, for the console and tests
    const MinerPoolConfig& Config() const { return config_; }
    PoolStore& Store() { return *store_; }
    // The worker port actually listened on (the configured one, or the free one taken for port 0).
    uint16_t ListenPort() const { return listenPort_.load(); }
    int32_t CurrentTcpConnectingCount() const { return currentTcpConnectingCount_.load(); }
    PeriodPtr CurrentPeriod() const;
    PeriodPtr PrevPeriod() const;
    // Delayed accounting tasks (settlement, confirmation and transfer) not yet finished.
    size_t AccountingTasksRunning() const { return accounting_.Running(); }

    // ---- the accounting steps, run by the pool's delayed tasks (public for tests)

    // Shares the reward of the block found at `height` with `hash` among the period's addresses, in one
    // write of the store together with the found block; the find then no longer waits in the store.
    void SettleOneSuccessPeriod(const PeriodPtr& period, uint64_t height, const core::fields::Bytes32& hash);
    // The same for a find the store kept from before a restart.
    void SettleUnsettledFind(const UnsettledFind& find);
    // Confirms at most one credited block per address of the period, at new block height `height`.
    void ConfirmRewards(uint64_t height, const PeriodPtr& period);
    // Pays the period's addresses whose confirmed totals are due, at a multiple of 11.
    void StartDoTransfer(uint64_t height, const PeriodPtr& period);
    // The period's accounts that are due a payment at `height`.
    std::vector<AccountPtr> FilterOutCanBeTransferred(uint64_t height, const PeriodPtr& period) const;
    // Puts every stored payment that no block carries yet back into the transaction pool (the same
    // signed transaction, so nothing is paid twice) and forgets those a block carries. Run by Start and
    // after each new block.
    void ResubmitUnminedPayments();

    // The one shared record of the address's totals that every account of it uses while any exists;
    // else read from the store (with `height` as the last payment of an address it does not hold).
    [[nodiscard]] core::sys::Result<SharedAccountStoreDataPtr> RecordOf(const core::fields::Bytes21& address,
                                                                        uint32_t height);

  private:
    // A result that met its target, waiting for the loop.
    struct FindBlockMsg {
        AccountPtr account;
        core::interfaces::BlockPtr miningBlock;  // the target the work was made from
        uint32_t coinbaseMsgNum = 0;
        uint32_t nonce = 0;
        core::fields::Bytes32 hash;  // as checked
    };

    void AcceptConn(const core::sys::net::ConnPtr& conn);
    void ServeClient(const ClientPtr& client);
    static void WriteLoop(const ClientPtr& client);
    // Handles the bytes gathered so far; false when the connection must close.
    bool HandleMessage(const ClientPtr& client, core::sys::Bytes& pending);
    // False when the address's totals cannot be read and the connection must close.
    bool Register(const ClientPtr& client, const core::fields::Bytes21& address);
    // Needs periodChange_. Fails when the address's stored totals cannot be read.
    [[nodiscard]] core::sys::Result<AccountPtr> LoadAccountAndAddPeriodByAddress(
        const core::fields::Bytes21& address);
    // False when the worker's claim was false and the connection must close.
    bool PostPowResult(const ClientPtr& client, const message::PowMasterMsg& msg);
    void Loop();
    void SuccessFindNewBlock(const FindBlockMsg& note);
    // One address's part in a settlement.
    struct SettleShare {
        core::fields::Bytes21 address;
        SharedAccountStoreDataPtr record;
        mpz_class worth;
        bool finder = false;
    };
    // Credits the shares of the find at `height` with `hash` (in the chain) in one write of the store.
    void SettleShares(uint64_t height, const core::fields::Bytes32& hash,
                      const std::vector<SettleShare>& shares);
    // Takes a find that credits nobody off the store's waiting list.
    void DropUnsettledFind(uint64_t height, const core::fields::Bytes32& hash);
    // Whether the chain's block at `height` is `hash`.
    bool InChain(uint64_t height, const core::fields::Bytes32& hash) const;
    // Needs periodChange_.
    bool CheckBlockHeightMiningSuccess(uint64_t height);
    // Needs periodChange_; sets the current period.
    void SetCurrentPeriodLocked(PeriodPtr period);
    // Runs `task` after `delay` on an owned thread, unless the pool stops first.
    void After(std::chrono::milliseconds delay, std::function<void()> task);
    // Waits for `delay`; false when the pool stopped meanwhile.
    bool SleepUnlessStopped(std::chrono::milliseconds delay);

    const MinerPoolConfig config_;
    const MinerPoolTimings timings_;
    const std::unique_ptr<PoolStore> store_;
    core::interfaces::BlockChain* blockchain_ = nullptr;  // set once, before Start
    core::interfaces::TxPool* txpool_ = nullptr;          // set before Start

    std::atomic<int32_t> currentTcpConnectingCount_{0};
    std::atomic<uint16_t> listenPort_{0};

    // Guards the accounting steps, period changes and checkBlockHeightMiningDict_.
    std::mutex periodChange_;
    std::map<uint64_t, bool> checkBlockHeightMiningDict_;
    // Guards prevRealtimePeriod_ and currentRealtimePeriod_ (written under periodChange_ too).
    mutable std::mutex periodsMutex_;
    PeriodPtr prevRealtimePeriod_;
    PeriodPtr currentRealtimePeriod_;

    const std::shared_ptr<core::sys::Channel<FindBlockMsg>> successFindBlockCh_;

    std::mutex recordsMutex_;  // guards records_
    std::unordered_map<core::fields::Bytes21, std::weak_ptr<SharedAccountStoreData>> records_;

    // Serialises putting payments into the transaction pool, a transfer's own and the resubmitted ones,
    // so that a payment is never refused as already pooled by the pool's own other hand. Taken after
    // periodChange_ and the records' locks.
    std::mutex paymentsMutex_;

    std::mutex clientsMutex_;  // guards liveClients_
    std::unordered_set<ClientPtr> liveClients_;

    std::mutex stopMutex_;  // guards stopping_
    std::condition_variable stopCv_;
    bool stopping_ = false;

    std::unique_ptr<core::sys::net::Listener> listener_;
    std::thread loop_;
    core::sys::TaskGroup tasks_;       // connection readers and writers
    core::sys::TaskGroup accounting_;  // delayed accounting tasks
};

// Opens the pool's store at the configured folder and reads its status. On failure prints
// "cnf.Datadir: " and the folder on one line and gives the store's error.
[[nodiscard]] core::sys::Result<std::unique_ptr<MinerPool>> NewMinerPool(MinerPoolConfig config,
                                                                         MinerPoolTimings timings = {});

}  // namespace tevrin::miner::minerpool
