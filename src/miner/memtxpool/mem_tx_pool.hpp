// MemTxPool: the node's pending transactions in memory, in fee-purity order, kept in two groups (the
// diamond-creating transactions and all others). Every new transaction is validated by the block chain
// engine before it is taken; accepted ones are announced on the transaction-added feed; a validated
// block removes the transactions it carries and a new diamond empties the diamond group.
//
// Built once by start-up (one constructor call with the values it sets), wired with SetBlockChain and
// started with Start; called from peer handlers, HTTP handlers, the miners and the mining pool on their
// own threads. Its own tasks: one per engine feed and the clean-up ticker, all stopped by the destructor.
//
// Locks: `changeLock` (reader-writer) first, then a group's lock inside each group operation.
// AddTx holds the write lock while the engine validates and while the transaction-added feed delivers:
// a subscriber's receiving task must never call AddTx, RemoveTxs, RemoveTxsOnNextBlockArrive,
// PauseEventSubscribe, RenewalEventSubscribe, CopyTxsOrderByFeePurity or GetDiamondCreateTxs, since
// the sender may be waiting for that very subscriber with the lock held. Receive, then hand the value
// to another task.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "core/interfaces/block.hpp"
#include "core/interfaces/block_chain.hpp"
#include "core/interfaces/transaction.hpp"
#include "core/interfaces/tx_pool.hpp"
#include "core/stores/diamond_smelt.hpp"
#include "core/sys/channel.hpp"
#include "core/sys/error.hpp"
#include "core/sys/feed.hpp"
#include "miner/memtxpool/tx_group.hpp"
#include "mint/blockchain/block_limits.hpp"

namespace tevrin::miner::memtxpool {

inline constexpr uint64_t kDefaultMaxSize = 50 * 1048576;  // bytes of the simple group (52,428,800)
inline constexpr size_t kEventQueueCapacity = 4;           // engine events waiting for the pool
inline constexpr std::chrono::seconds kCleanPeriod{540};   // between two clean-ups
// Diamond-creating transactions pooled for one diamond number; copies of one find under new hashes
// would otherwise fill the group without end.
inline constexpr size_t kMaxDiamondCandidatesPerNumber = 8;
// Diamond transactions a block template takes, first, at a diamond height.
inline constexpr size_t kMaxDiamondTxsPerCopy = 100;
// The clean-up stops once it has tested this many bytes of transactions.
inline constexpr uint64_t kCleanTestedSizeLimit =
    2 * uint64_t{mint::blockchain::SingleBlockMaxSize};  // bytes

// The values start-up sets; the defaults are start-up's.
struct MemTxPoolConfig {
    uint64_t maxcount = 0;               // transactions of the simple group; 0: no limit
    uint64_t maxsize = kDefaultMaxSize;  // bytes of the simple group; 0: no limit
    bool automaticallyCleanInvalidTransactions = false;
    bool isBanEventSubscribe = false;
    std::chrono::milliseconds cleanPeriod = kCleanPeriod;
    // Unix seconds, against which timestamps are checked; empty: the system clock (core::sys::UnixNow).
    std::function<int64_t()> now;
};

class MemTxPool final : public core::interfaces::TxPool {
  public:
    explicit MemTxPool(MemTxPoolConfig config = {});
    ~MemTxPool() override;
    MemTxPool(const MemTxPool&) = delete;
    MemTxPool& operator=(const MemTxPool&) = delete;

    // ---- core::interfaces::TxPool

    // Checks, validates and pools the transaction, replacing a pooled one with the same hash and a
    // lower fee purity; the error tells why it was refused, and a refused transaction changes nothing.
    [[nodiscard]] core::sys::Error AddTx(const core::interfaces::TransactionPtr& trs) override;
    core::interfaces::TransactionPtr CheckTxExistByHash(const core::fields::Bytes32& hash) override;
    // At diamond heights (multiples of 5 above 0) up to 100 diamond transactions first, then the
    // others in order until the first that passes a limit (0: no limit).
    std::vector<core::interfaces::TransactionPtr> CopyTxsOrderByFeePurity(uint64_t height, uint32_t maxcount,
                                                                          uint32_t maxsize) override;
    // The first n diamond transactions; all when n <= 0.
    std::vector<core::interfaces::TransactionPtr> GetDiamondCreateTxs(int64_t n) override;
    void PauseEventSubscribe() override;
    void RemoveTxs(const std::vector<core::interfaces::TransactionPtr>& txs) override;
    void RemoveTxsOnNextBlockArrive(const std::vector<core::interfaces::TransactionPtr>& txs) override;
    void RenewalEventSubscribe() override;
    void SetAutomaticallyCleanInvalidTransactions(bool on) override;
    // Wires the engine and subscribes to its two feeds; call once, before Start.
    void SetBlockChain(core::interfaces::BlockChain* chain) override;
    void SubscribeOnAddTxSuccess(
        std::shared_ptr<core::sys::Channel<core::interfaces::TransactionPtr>> channel) override;

    // ---- Pool

    // Starts the pool's tasks; a second call does nothing.
    void Start();
    // Tests every simple transaction alone against the current state (the first 2,000,000 bytes of
    // them) and defers the failing ones to the next block's removal. Run by the clean-up ticker.
    void DoCleanInvalidTransactions();

    uint64_t TxTotalCount() const;  // simple group
    uint64_t TxTotalSize() const;   // bytes of the simple group

    // The simple group's count and size and the names of the diamonds the first `max_diamonds` items of
    // the diamond group create, all read under one hold of the pool's read lock.
    struct Summary {
        uint64_t count = 0;
        uint64_t size = 0;  // bytes
        std::vector<std::string> diamonds;
    };
    Summary Summarize(size_t max_diamonds) const;

  private:
    // The diamond checks of a new diamond-creating item, in order.
    [[nodiscard]] core::sys::Error CheckDiamondCreate(const TxItem& item);
    void RemoveTxsLocked(const std::vector<core::interfaces::TransactionPtr>& txs);
    void OnValidatedBlock(const core::interfaces::BlockPtr& block);
    void CleanLoop(std::stop_token stop);
    int64_t Now() const;

    const MemTxPoolConfig config_;
    std::atomic<core::interfaces::BlockChain*> blockchain{nullptr};
    std::atomic<bool> automaticallyCleanInvalidTransactions;

    const std::shared_ptr<core::sys::Channel<core::stores::DiamondSmelt>> newDiamondCreateCh;
    const std::shared_ptr<core::sys::Channel<core::interfaces::BlockPtr>> newBlockOnInsertCh;
    core::sys::Feed<core::interfaces::TransactionPtr> addTxSuccess;  // has its own lock

    mutable std::shared_mutex changeLock;  // guards the groups' contents as a whole and everything below
    TxGroup diamondCreateTxGroup;
    TxGroup simpleTxGroup;
    std::vector<core::interfaces::TransactionPtr> removeTxsOnNextBlockArrive;
    bool isBanEventSubscribe;
    uint64_t txTotalCount = 0;
    uint64_t txTotalSize = 0;  // bytes

    std::mutex start_mutex_;  // guards started_ and the task handles
    bool started_ = false;
    std::jthread block_task_;
    std::jthread diamond_task_;
    std::jthread clean_task_;
    std::mutex clean_wait_mutex_;  // for the ticker's timed wait only
    std::condition_variable_any clean_wait_;
};

}  // namespace tevrin::miner::memtxpool
