// The mining pool's own store: a LevelDB folder apart from the chain's stores that keeps the pool's
// counters, every address's reward totals, the blocks the pool found and the reward transactions it sent,
// and the work that must survive a restart: the finds still waiting for their settlement and the
// payments no block carries yet. Writes that belong together are one batch, so a crash leaves all or none.
// Also the two stored records (MinerPoolStatus, AccountStoreData) and the shared, locked holder of one
// address's totals that every period's account of that address refers to.
// Opened once by the pool's constructor (OpenMinerPoolStore) on start-up's thread and never closed; the
// pool's settlement, confirmation and transfer tasks and the console call it from their own threads.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "chain/statedomaindb/database.hpp"
#include "core/fields/bytes_n.hpp"
#include "core/interfaces/transaction.hpp"
#include "core/sys/bytes.hpp"
#include "core/sys/error.hpp"
#include "miner/minerpool/unsettled_find.hpp"

namespace tevrin::miner::minerpool {

// Key prefixes, plain ASCII; numbers and heights behind them are 4 bytes big-endian.
inline constexpr std::string_view kStatusKey = "status";
inline constexpr std::string_view kFoundBlockHashPrefix = "fdblkhx";
inline constexpr std::string_view kFoundBlockIndexPrefix = "fdblkhx_index_";
inline constexpr std::string_view kAccountStoreDataPrefix = "accstodts";
inline constexpr std::string_view kTransferTxPrefix = "tx_";
// The work that waits across a restart, each under a key of a length no other key has.
inline constexpr std::string_view kUnsettledFindsKey = "unsettled_finds";
inline constexpr std::string_view kUnminedPaymentsKey = "unmined_payments";

// "status": the two table counters.
std::string StatusKey();
// "fdblkhx" + height: the hash of the block the pool found there.
std::string FoundBlockHashKey(uint32_t height);
// "fdblkhx_index_" + n: the height of the n-th found block, n from 1.
std::string FoundBlockIndexKey(uint32_t number);
// "accstodts" + address: the address's AccountStoreData.
std::string AccountStoreDataKey(const core::fields::Bytes21& address);
// "tx_" + n: the n-th reward transaction (hash without fee, then its serialised form), n from 1.
std::string TransferTxKey(uint32_t number);

// How many found blocks and reward transactions are recorded; the last number used in each table.
struct MinerPoolStatus {
    static constexpr uint32_t kSize = 48;      // bytes of the stored record
    static constexpr uint32_t kReadSize = 8;   // bytes that must be present to read it
    static constexpr uint32_t kReserved = 40;  // zero bytes behind the two numbers

    uint32_t FindBlockHashHeightTableLastestNumber = 0;
    uint32_t TransferHashTableLastestNumber = 0;

    void SerializeTo(core::sys::Bytes& out) const;
    core::sys::Bytes Serialize() const;
    // The position behind the record, or "size error." when fewer than 8 bytes follow `seek`.
    [[nodiscard]] core::sys::Result<uint32_t> Parse(core::sys::ByteView buf, uint32_t seek);
    uint32_t Size() const { return kSize; }

    friend bool operator==(const MinerPoolStatus&, const MinerPoolStatus&) = default;
};

// One reward credited for a block and not yet confirmed; amounts are in 10^-8 coin.
struct UnconfirmedReward {
    uint32_t height = 0;
    uint64_t amount = 0;

    friend bool operator==(const UnconfirmedReward&, const UnconfirmedReward&) = default;
};

// Which total moveRewards fills: "deserved" takes from the unconfirmed total, "complete" from the
// deserved one.
enum class RewardMove { Deserved, Complete };

// One address's stored totals, a plain value (see SharedAccountStoreData for the shared, locked one).
// Amounts are unsigned counts of 10^-8 coin.
struct AccountStoreData {
    static constexpr uint32_t kFixedSize = 56;  // bytes of a record without entries
    static constexpr uint32_t kEntrySize = 12;  // bytes per entry: height 4, amount 8
    static constexpr uint32_t kHeadSize = 40;   // bytes before the entries

    uint32_t findBlocks = 0;
    uint32_t findCoins = 0;  // whole coins
    uint64_t completeRewards = 0;
    uint64_t deservedRewards = 0;
    uint64_t unconfirmedRewards = 0;
    uint32_t prevTransferBlockHeight = 0;
    std::vector<UnconfirmedReward> unconfirmedRewardList;  // oldest first; its length is the stored count
    core::fields::Bytes16 others;                          // reserved, zero

    uint32_t unconfirmedRewardListCount() const {
        return static_cast<uint32_t>(unconfirmedRewardList.size());
    }

    void SerializeTo(core::sys::Bytes& out) const;
    core::sys::Bytes Serialize() const;
    // Reads the record at `seek`; the position behind it, or an error when the buffer is shorter than the
    // record its count describes (the value is then left as it was).
    [[nodiscard]] core::sys::Result<uint32_t> Parse(core::sys::ByteView buf, uint32_t seek);
    uint32_t Size() const { return kFixedSize + kEntrySize * unconfirmedRewardListCount(); }

    // Moves `amount` into the kind's total from the one before it; false, changing nothing, when that
    // total holds less.
    bool moveRewards(RewardMove kind, uint64_t amount);
    // Takes the oldest entry when there is one and `max_height` is 0 or at least its height.
    std::optional<UnconfirmedReward> unshiftUnconfirmedRewards(uint32_t max_height);
    // Credits `amount` as unconfirmed and appends its entry.
    void appendUnconfirmedRewards(uint32_t height, uint64_t amount);

    friend bool operator==(const AccountStoreData&, const AccountStoreData&) = default;
};

// The totals of one address as every period's account of that address shares them. Any thread.
class SharedAccountStoreData {
  public:
    SharedAccountStoreData() = default;
    explicit SharedAccountStoreData(AccountStoreData data) : data_(std::move(data)) {}
    SharedAccountStoreData(const SharedAccountStoreData&) = delete;
    SharedAccountStoreData& operator=(const SharedAccountStoreData&) = delete;

    // Runs `change` on the totals under the record's lock and gives its result. `change` must not call
    // back into this record.
    template <typename F>
    decltype(auto) Change(F&& change) {
        std::lock_guard<std::mutex> lock(changeMutex);
        return change(data_);
    }
    // Runs `read` on the totals under the record's lock and gives its result.
    template <typename F>
    decltype(auto) Read(F&& read) const {
        std::lock_guard<std::mutex> lock(changeMutex);
        return read(static_cast<const AccountStoreData&>(data_));
    }
    // A copy taken under the lock.
    AccountStoreData Get() const;

    bool moveRewards(RewardMove kind, uint64_t amount);
    std::optional<UnconfirmedReward> unshiftUnconfirmedRewards(uint32_t max_height);
    void appendUnconfirmedRewards(uint32_t height, uint64_t amount);

  private:
    friend class LockedRecords;  // holds several records' locks for one write of them all

    mutable std::mutex changeMutex;  // guards data_
    AccountStoreData data_;
};

using SharedAccountStoreDataPtr = std::shared_ptr<SharedAccountStoreData>;

// What a write of the store carries, for the hook that tests put in front of every write.
enum class StoreWrite {
    Status,          // the counters alone
    FoundBlock,      // a settlement, or a found block recorded alone
    AccountRecord,   // one address's totals alone
    Payment,         // a reward transaction, with the paid totals when it is a payment round's
    PaymentRevert,   // the taking back of a payment the transaction pool refused
    UnsettledFinds,  // the list of finds waiting for their settlement, alone
    UnminedPayments  // the list of payments no block carries yet, alone
};
// Called before each write; an error fails the write before anything of it is written.
using StoreWriteHook = std::function<core::sys::Error(StoreWrite)>;

// The environment variable that makes the store end the process with SIGKILL just before a write of
// the kind it names ("found_block"), for whole-program tests of a crash at that point.
inline constexpr const char* kKillAtEnv = "TEVRIN_MINERPOOL_KILL_AT";

// One address's new totals in a write of several records.
struct RecordWrite {
    core::fields::Bytes21 address;
    const AccountStoreData* data = nullptr;
};

class PoolStore {
  public:
    // Uses an open store and reads its counters and its two lists of waiting work.
    explicit PoolStore(std::shared_ptr<chain::statedomaindb::Database> db, StoreWriteHook hook = {});
    PoolStore(const PoolStore&) = delete;
    PoolStore& operator=(const PoolStore&) = delete;

    // The counters as they stand in memory.
    MinerPoolStatus status() const;

    // Writes the counters; the store's error on failure.
    [[nodiscard]] core::sys::Error saveStatus();
    // The stored counters; a missing or unreadable record gives both numbers 0.
    MinerPoolStatus readStatus() const;

    // Records the block the pool found at `height`: its hash, the raised counter, and the index entry
    // that names the height, as one write; the counter is raised only when it succeeds.
    [[nodiscard]] core::sys::Error saveFoundBlockHash(uint32_t height, const core::fields::Bytes32& hash);
    // The hash recorded for `height`; nothing when there is none or it cannot be read.
    std::optional<core::fields::Bytes32> readFoundBlockHash(uint32_t height) const;
    // The height of the n-th found block (n from 1); nothing when there is none or it cannot be read.
    std::optional<uint32_t> readFoundBlockIndex(uint32_t number) const;

    // Writes an address's totals; the store's error on failure. The shared form writes under the
    // record's lock, so that of two saves of one record the later change is the one kept.
    [[nodiscard]] core::sys::Error saveAccountStoreData(const core::fields::Bytes21& address,
                                                        const AccountStoreData& data);
    [[nodiscard]] core::sys::Error saveAccountStoreData(const core::fields::Bytes21& address,
                                                        const SharedAccountStoreData& data);
    // An address's totals: the stored record, or for an address without one all zeros with
    // `prevTransferBlockHeight` set to `height`. Fails when the store cannot be read or the stored record
    // is damaged, so that a save cannot overwrite totals that were not read.
    [[nodiscard]] core::sys::Result<AccountStoreData> loadAccountStoreData(
        uint32_t height, const core::fields::Bytes21& address) const;

    // Records a reward transaction under the next number: its hash without fee, then its bytes, with
    // the raised counter, as one write; the counter is raised only when it succeeds.
    [[nodiscard]] core::sys::Error saveTransferTx(const core::interfaces::Transaction& tx);
    // The stored bytes of the n-th reward transaction (hash without fee, then the transaction); nothing
    // when there is none or it cannot be read.
    std::optional<core::sys::Bytes> readTransferTx(uint32_t number) const;

    // ---- finds waiting for their settlement

    // Adds a find to the stored list of finds waiting for their settlement.
    [[nodiscard]] core::sys::Error saveUnsettledFind(const UnsettledFind& find);
    // The waiting finds, oldest first.
    std::vector<UnsettledFind> unsettledFinds() const;
    // Takes the find at `height` with `hash` off the list (a settlement that credits nobody).
    [[nodiscard]] core::sys::Error dropUnsettledFind(uint32_t height, const core::fields::Bytes32& hash);
    // The settlement of the find at `height` with `hash` as one write: the credited records, the found
    // block's hash, the raised counter with its index entry, and the find taken off the waiting list.
    // After a failure nothing of it is stored and the find still waits.
    [[nodiscard]] core::sys::Error saveSettlement(uint32_t height, const core::fields::Bytes32& hash,
                                                  const std::vector<RecordWrite>& records);

    // ---- payments

    // A payment round as one write: the transaction under the next number with the raised counter, the
    // paid records, and the number added to the payments no block carries yet. Gives the number; after
    // a failure nothing of it is stored.
    [[nodiscard]] core::sys::Result<uint32_t> savePayment(const core::interfaces::Transaction& tx,
                                                          const std::vector<RecordWrite>& records);
    // Takes back the payment `number`, the last one recorded, whose transaction nobody took: the records
    // as they were before it, the counter, the transaction and its place among the unmined, as one write.
    [[nodiscard]] core::sys::Error revertPayment(uint32_t number, const std::vector<RecordWrite>& records);
    // The numbers of the stored payments that no block was seen to carry, oldest first.
    std::vector<uint32_t> unminedPayments() const;
    // Takes a payment off that list once a block carries it.
    [[nodiscard]] core::sys::Error dropUnminedPayment(uint32_t number);

  private:
    // Applies the batch after the hook let it through.
    [[nodiscard]] core::sys::Error Write(StoreWrite kind, const chain::statedomaindb::WriteBatch& batch);
    // Needs mutex_.
    void PutStatusLocked(chain::statedomaindb::WriteBatch& batch, const MinerPoolStatus& status) const;
    [[nodiscard]] core::sys::Error PutUnsettledLocked(chain::statedomaindb::WriteBatch& batch,
                                                      const std::vector<UnsettledFind>& finds) const;
    void PutUnminedLocked(chain::statedomaindb::WriteBatch& batch,
                          const std::vector<uint32_t>& numbers) const;

    const std::shared_ptr<chain::statedomaindb::Database> db_;
    const StoreWriteHook hook_;
    // Guards status_, unsettled_ and unmined_, and is held across each write that changes them, so that
    // the settlement and payment tasks never write a record that lacks the other's change.
    mutable std::mutex mutex_;
    MinerPoolStatus status_;
    std::vector<UnsettledFind> unsettled_;
    std::vector<uint32_t> unmined_;
};

// Opens the pool's store in `datadir` (creating it) and reads its status. On failure prints
// "cnf.Datadir: " and the folder on one line and gives the store's error. The kill hook of kKillAtEnv is
// put in front of the store's writes when the variable names one.
[[nodiscard]] core::sys::Result<std::unique_ptr<PoolStore>> OpenMinerPoolStore(const std::string& datadir);

}  // namespace tevrin::miner::minerpool
