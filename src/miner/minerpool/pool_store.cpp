/*
 * Keeps the mining pool's books in a key-value database: status counters, found blocks, address
 * totals, payments, and the lists of finds to settle and payments to be mined. The counters and
 * both lists are also held in memory under one mutex, loaded by the constructor. A method that
 * changes them works on a copy, gathers every related change in one batch, writes it, and takes
 * the copy over only once the write succeeded, so a failed write leaves memory as it was. Address
 * totals are not cached here; callers hand them in as records to be written in the same batch.
 */
#include "miner/minerpool/pool_store.hpp"

#include <csignal>
#include <cstdlib>
#include <utility>

#include "core/fields/parse_room.hpp"
#include "core/fields/serialized.hpp"
#include "core/fields/varuint.hpp"
#include "core/sys/output.hpp"

namespace tevrin::miner::minerpool {

namespace {

using core::fields::VarUint4;
using core::fields::VarUint8;
using core::sys::Bytes;
using core::sys::ByteView;
using core::sys::Error;
using core::sys::Result;

// Highest byte first, so 258 is appended as 00 00 01 02. Keys with the same prefix therefore sort
// bytewise in the order of their numbers. Stored keys depend on this form, so changing it would
// make existing entries unreachable.
void AppendUint32(std::string& out, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>(value >> shift));
}

std::string NumberedKey(std::string_view prefix, uint32_t number) {
    std::string key(prefix);
    AppendUint32(key, number);
    return key;
}

// Does no bounds check: the caller must have made sure that four bytes follow `seek`. Each byte is
// widened to unsigned before the shift, since a byte of 0x80 or more shifted by 24 as a plain int
// would reach the sign bit.
uint32_t ReadUint32(ByteView buf, uint32_t seek) {
    return static_cast<uint32_t>(buf[seek]) << 24 | static_cast<uint32_t>(buf[seek + 1]) << 16 |
           static_cast<uint32_t>(buf[seek + 2]) << 8 | static_cast<uint32_t>(buf[seek + 3]);
}

uint64_t ReadUint64(ByteView buf, uint32_t seek) {
    return static_cast<uint64_t>(ReadUint32(buf, seek)) << 32 | ReadUint32(buf, seek + 4);
}

}  // namespace

std::string StatusKey() { return std::string(kStatusKey); }
std::string FoundBlockHashKey(uint32_t height) { return NumberedKey(kFoundBlockHashPrefix, height); }
std::string FoundBlockIndexKey(uint32_t number) { return NumberedKey(kFoundBlockIndexPrefix, number); }
std::string TransferTxKey(uint32_t number) { return NumberedKey(kTransferTxPrefix, number); }

// The raw address bytes follow the prefix, not the readable form.
std::string AccountStoreDataKey(const core::fields::Bytes21& address) {
    std::string key(kAccountStoreDataPrefix);
    key.append(address.bytes.begin(), address.bytes.end());
    return key;
}

// ---- MinerPoolStatus ----

void MinerPoolStatus::SerializeTo(Bytes& out) const {
    VarUint4(FindBlockHashHeightTableLastestNumber).SerializeTo(out);
    VarUint4(TransferHashTableLastestNumber).SerializeTo(out);
    // Zero bytes pad the record after its two counters; Parse does not look at them.
    out.insert(out.end(), kReserved, 0);
}

Bytes MinerPoolStatus::Serialize() const { return core::fields::SerializedBytes(*this); }

Result<uint32_t> MinerPoolStatus::Parse(ByteView buf, uint32_t seek) {
    if (!core::fields::HasRoom(buf, seek, kReadSize)) return Error("size error.");
    FindBlockHashHeightTableLastestNumber = ReadUint32(buf, seek);
    TransferHashTableLastestNumber = ReadUint32(buf, seek + 4);
    return seek + kSize;
}

// ---- AccountStoreData ----

void AccountStoreData::SerializeTo(Bytes& out) const {
    VarUint4(findBlocks).SerializeTo(out);
    VarUint4(findCoins).SerializeTo(out);
    VarUint8(completeRewards).SerializeTo(out);
    VarUint8(deservedRewards).SerializeTo(out);
    VarUint8(unconfirmedRewards).SerializeTo(out);
    VarUint4(prevTransferBlockHeight).SerializeTo(out);
    VarUint4(unconfirmedRewardListCount()).SerializeTo(out);
    for (const UnconfirmedReward& entry : unconfirmedRewardList) {
        VarUint4(entry.height).SerializeTo(out);
        VarUint8(entry.amount).SerializeTo(out);
    }
    others.SerializeTo(out);
}

Bytes AccountStoreData::Serialize() const { return core::fields::SerializedBytes(*this); }

Result<uint32_t> AccountStoreData::Parse(ByteView buf, uint32_t seek) {
    if (!core::fields::HasRoom(buf, seek, kFixedSize)) return Error("account store data size error.");
    // The entry count lies at offset 36, behind 4 + 4 + 8 + 8 + 8 + 4 bytes. The first size check
    // has to come before this read, the second one needs its result.
    const uint32_t count = ReadUint32(buf, seek + 36);
    // The count is checked against what the buffer holds before any entry is reserved.
    if (!core::fields::HasRoom(buf, seek, kFixedSize + static_cast<uint64_t>(kEntrySize) * count)) {
        return Error("account store data size error.");
    }
    // Fields are gathered in a separate object and moved over at the end, so a failed parse,
    // including one in `others`, leaves the caller's totals as they were.
    AccountStoreData read;
    read.findBlocks = ReadUint32(buf, seek);
    read.findCoins = ReadUint32(buf, seek + 4);
    read.completeRewards = ReadUint64(buf, seek + 8);
    read.deservedRewards = ReadUint64(buf, seek + 16);
    read.unconfirmedRewards = ReadUint64(buf, seek + 24);
    read.prevTransferBlockHeight = ReadUint32(buf, seek + 32);
    read.unconfirmedRewardList.reserve(count);
    uint32_t at = seek + kHeadSize;
    for (uint32_t i = 0; i < count; ++i, at += kEntrySize) {
        // An entry is a 4-byte height followed by an 8-byte amount.
        read.unconfirmedRewardList.push_back({ReadUint32(buf, at), ReadUint64(buf, at + 4)});
    }
    Result<uint32_t> end = read.others.Parse(buf, at);
    if (!end.ok()) return end.error();
    *this = std::move(read);
    return *end;
}

// A reward travels from unconfirmed to deserved to complete. Deserved selects the first step, any
// other kind the second. With 300 deserved, moving 500 to complete returns false and changes
// nothing; moving 200 leaves 100 deserved and adds 200 to complete.
bool AccountStoreData::moveRewards(RewardMove kind, uint64_t amount) {
    uint64_t& from = kind == RewardMove::Deserved ? unconfirmedRewards : deservedRewards;
    uint64_t& to = kind == RewardMove::Deserved ? deservedRewards : completeRewards;
    // The totals are unsigned, so subtracting more than is there would wrap to a huge balance.
    if (from < amount) return false;
    from -= amount;
    to += amount;
    return true;
}

// Takes the front entry off the list if its height is at most `max_height`; 0 means no limit. With
// a front entry at height 100, a limit of 99 gives nothing and 100 gives the entry. Only the front
// is looked at, so entries have to be appended in rising height for a later one not to be held
// back. The unconfirmed total stays unchanged: the caller moves the amount with moveRewards.
std::optional<UnconfirmedReward> AccountStoreData::unshiftUnconfirmedRewards(uint32_t max_height) {
    if (unconfirmedRewardList.empty()) return std::nullopt;
    const UnconfirmedReward first = unconfirmedRewardList.front();
    if (max_height != 0 && first.height > max_height) return std::nullopt;
    unconfirmedRewardList.erase(unconfirmedRewardList.begin());
    return first;
}

// Raises the total and the list together. The total is expected to cover the listed amounts, or a
// later moveRewards of an entry's amount is refused.
void AccountStoreData::appendUnconfirmedRewards(uint32_t height, uint64_t amount) {
    unconfirmedRewards += amount;
    unconfirmedRewardList.push_back({height, amount});
}

// ---- SharedAccountStoreData ----

AccountStoreData SharedAccountStoreData::Get() const {
    // The copy is made under the lock, so its fields belong together; it does not follow later
    // changes.
    std::lock_guard<std::mutex> lock(changeMutex);
    return data_;
}

bool SharedAccountStoreData::moveRewards(RewardMove kind, uint64_t amount) {
    // Passes the record's own answer back, so a refused move reaches the caller as false.
    return Change([&](AccountStoreData& data) { return data.moveRewards(kind, amount); });
}

std::optional<UnconfirmedReward> SharedAccountStoreData::unshiftUnconfirmedRewards(uint32_t max_height) {
    return Change([&](AccountStoreData& data) { return data.unshiftUnconfirmedRewards(max_height); });
}

void SharedAccountStoreData::appendUnconfirmedRewards(uint32_t height, uint64_t amount) {
    Change([&](AccountStoreData& data) { data.appendUnconfirmedRewards(height, amount); });
}

// ---- PoolStore ----

PoolStore::PoolStore(std::shared_ptr<chain::statedomaindb::Database> db, StoreWriteHook hook)
    : db_(std::move(db)), hook_(std::move(hook)) {
    // The constructor takes no lock, as no other thread can hold the object yet.
    status_ = readStatus();
    // A damaged list is said once; the next change of the list writes it afresh.
    if (Result<std::optional<Bytes>> stored = db_->Get(core::sys::AsBytes(kUnsettledFindsKey));
        stored.ok() && stored->has_value()) {
        Result<std::vector<UnsettledFind>> finds = ParseUnsettledFinds(**stored);
        if (finds.ok()) {
            unsettled_ = std::move(finds).value();
        } else {
            core::sys::PrintLine("[Miner Pool] stored finds to settle cannot be read: " +
                                 finds.error().text());
        }
    }
    if (Result<std::optional<Bytes>> stored = db_->Get(core::sys::AsBytes(kUnminedPaymentsKey));
        stored.ok() && stored->has_value()) {
        // The list is a plain run of 4-byte numbers, so 12 bytes are three payments and 10 bytes
        // cannot be a list. A list of the wrong length is refused as a whole.
        if ((*stored)->size() % VarUint4::kSize != 0) {
            core::sys::PrintLine("[Miner Pool] stored unmined payments cannot be read");
        } else {
            for (uint32_t at = 0; at < (*stored)->size(); at += VarUint4::kSize)
                unmined_.push_back(ReadUint32(**stored, at));
        }
    }
}

MinerPoolStatus PoolStore::status() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return status_;
}

// The hook runs first, and an error from it is returned before the database is touched. Methods
// here that change the database go through this function, so the hook sees each write with its
// kind.
Error PoolStore::Write(StoreWrite kind, const chain::statedomaindb::WriteBatch& batch) {
    if (hook_) TEVRIN_TRY(hook_(kind));
    return db_->Write(batch, false);
}

void PoolStore::PutStatusLocked(chain::statedomaindb::WriteBatch& batch,
                                const MinerPoolStatus& status) const {
    batch.Put(core::sys::AsBytes(StatusKey()), status.Serialize());
}

Error PoolStore::PutUnsettledLocked(chain::statedomaindb::WriteBatch& batch,
                                    const std::vector<UnsettledFind>& finds) const {
    // An empty list is stored as no key at all, which the constructor reads back as an empty list.
    if (finds.empty()) {
        batch.Delete(core::sys::AsBytes(kUnsettledFindsKey));
        return Error();
    }
    // Serializing can fail; the caller then returns before its batch is written.
    TEVRIN_ASSIGN_OR_RETURN(Bytes value, SerializeUnsettledFinds(finds));
    batch.Put(core::sys::AsBytes(kUnsettledFindsKey), value);
    return Error();
}

void PoolStore::PutUnminedLocked(chain::statedomaindb::WriteBatch& batch,
                                 const std::vector<uint32_t>& numbers) const {
    // Needs the same treatment as the list of finds: with no numbers left the key is deleted.
    if (numbers.empty()) {
        batch.Delete(core::sys::AsBytes(kUnminedPaymentsKey));
        return;
    }
    Bytes value;
    value.reserve(numbers.size() * VarUint4::kSize);
    for (uint32_t number : numbers) VarUint4(number).SerializeTo(value);
    batch.Put(core::sys::AsBytes(kUnminedPaymentsKey), value);
}

Error PoolStore::saveStatus() {
    std::lock_guard<std::mutex> lock(mutex_);
    chain::statedomaindb::WriteBatch batch;
    PutStatusLocked(batch, status_);
    return Write(StoreWrite::Status, batch);
}

MinerPoolStatus PoolStore::readStatus() const {
    MinerPoolStatus status;
    Result<std::optional<Bytes>> value = db_->Get(core::sys::AsBytes(StatusKey()));
    // An absent value, a failed read and a failed parse all give a default status, so callers
    // cannot tell them apart.
    if (!value.ok() || !value->has_value()) return status;
    if (!status.Parse(**value, 0).ok()) return MinerPoolStatus{};
    return status;
}

namespace {

// Two entries describe one find: its height leads to the hash, and its running number leads to the
// height. Going through the numbers from 1 to the status counter thus lists the finds in the order
// they were recorded.
void PutFoundBlock(chain::statedomaindb::WriteBatch& batch, uint32_t height,
                   const core::fields::Bytes32& hash, uint32_t number) {
    batch.Put(core::sys::AsBytes(FoundBlockHashKey(height)), hash.View());
    batch.Put(core::sys::AsBytes(FoundBlockIndexKey(number)), VarUint4(height).Serialize());
}

// The records hold pointers to the totals. They are serialized here, so the caller has to keep
// them alive and unchanged until this returns.
void PutRecords(chain::statedomaindb::WriteBatch& batch, const std::vector<RecordWrite>& records) {
    for (const RecordWrite& record : records)
        batch.Put(core::sys::AsBytes(AccountStoreDataKey(record.address)), record.data->Serialize());
}

// The transaction's stored form: its hash without fee, then its bytes.
Result<Bytes> TransferTxValue(const core::interfaces::Transaction& tx) {
    // Whoever reads the value back must skip the 32 hash bytes to reach the transaction.
    Bytes value;
    value.reserve(core::fields::Bytes32::kSize + tx.Size());
    tx.Hash().SerializeTo(value);
    TEVRIN_TRY(tx.SerializeTo(value));
    return value;
}

}  // namespace

Error PoolStore::saveFoundBlockHash(uint32_t height, const core::fields::Bytes32& hash) {
    std::lock_guard<std::mutex> lock(mutex_);
    MinerPoolStatus raised = status_;
    // The counter is raised before use, so the first find gets number 1. A second find at the same
    // height replaces the stored hash but takes a number of its own.
    ++raised.FindBlockHashHeightTableLastestNumber;
    chain::statedomaindb::WriteBatch batch;
    PutFoundBlock(batch, height, hash, raised.FindBlockHashHeightTableLastestNumber);
    PutStatusLocked(batch, raised);
    TEVRIN_TRY(Write(StoreWrite::FoundBlock, batch));
    status_ = raised;
    return Error();
}

std::optional<core::fields::Bytes32> PoolStore::readFoundBlockHash(uint32_t height) const {
    Result<std::optional<Bytes>> value = db_->Get(core::sys::AsBytes(FoundBlockHashKey(height)));
    // A value of any other length than a hash is treated like a missing one, before a Bytes32 is
    // made from it.
    if (!value.ok() || !value->has_value() || (*value)->size() != core::fields::Bytes32::kSize) {
        return std::nullopt;
    }
    return core::fields::Bytes32(**value);
}

std::optional<uint32_t> PoolStore::readFoundBlockIndex(uint32_t number) const {
    Result<std::optional<Bytes>> value = db_->Get(core::sys::AsBytes(FoundBlockIndexKey(number)));
    if (!value.ok() || !value->has_value() || (*value)->size() != VarUint4::kSize) return std::nullopt;
    return ReadUint32(**value, 0);
}

// Takes no store mutex, because neither the status nor the lists are touched.
Error PoolStore::saveAccountStoreData(const core::fields::Bytes21& address, const AccountStoreData& data) {
    chain::statedomaindb::WriteBatch batch;
    PutRecords(batch, {RecordWrite{address, &data}});
    return Write(StoreWrite::AccountRecord, batch);
}

Error PoolStore::saveAccountStoreData(const core::fields::Bytes21& address,
                                      const SharedAccountStoreData& data) {
    // Writes from within Read, so the totals are handed over by reference instead of being copied
    // first.
    return data.Read([&](const AccountStoreData& totals) { return saveAccountStoreData(address, totals); });
}

Result<AccountStoreData> PoolStore::loadAccountStoreData(uint32_t height,
                                                         const core::fields::Bytes21& address) const {
    AccountStoreData data;
    // Set before the lookup so that an address without a record starts with `height` as its last
    // payment; a stored record replaces it when parsed.
    data.prevTransferBlockHeight = height;
    TEVRIN_ASSIGN_OR_RETURN(std::optional<Bytes> stored,
                            db_->Get(core::sys::AsBytes(AccountStoreDataKey(address))));
    if (stored.has_value()) {
        Result<uint32_t> parsed = data.Parse(*stored, 0);
        // A failed read or parse is an error rather than a fresh record. Otherwise known totals
        // would be taken for those of a new address and later overwritten with nearly empty ones.
        if (!parsed.ok()) {
            return Error::Format("stored totals of %s cannot be read: %s", address.ToReadable(),
                                 parsed.error().text());
        }
    }
    return data;
}

// Records a transaction and its number only; savePayment also writes the address totals and lists
// the payment as unmined.
Error PoolStore::saveTransferTx(const core::interfaces::Transaction& tx) {
    TEVRIN_ASSIGN_OR_RETURN(Bytes value, TransferTxValue(tx));
    std::lock_guard<std::mutex> lock(mutex_);
    MinerPoolStatus raised = status_;
    ++raised.TransferHashTableLastestNumber;
    chain::statedomaindb::WriteBatch batch;
    PutStatusLocked(batch, raised);
    batch.Put(core::sys::AsBytes(TransferTxKey(raised.TransferHashTableLastestNumber)), value);
    TEVRIN_TRY(Write(StoreWrite::Payment, batch));
    status_ = raised;
    return Error();
}

std::optional<Bytes> PoolStore::readTransferTx(uint32_t number) const {
    Result<std::optional<Bytes>> value = db_->Get(core::sys::AsBytes(TransferTxKey(number)));
    if (!value.ok()) return std::nullopt;
    return std::move(value).value();
}

// ---- finds waiting for their settlement

Error PoolStore::saveUnsettledFind(const UnsettledFind& find) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<UnsettledFind> finds = unsettled_;
    // Duplicates are not looked for: a find saved twice is listed twice, and one drop or
    // settlement removes both.
    finds.push_back(find);
    chain::statedomaindb::WriteBatch batch;
    TEVRIN_TRY(PutUnsettledLocked(batch, finds));
    TEVRIN_TRY(Write(StoreWrite::UnsettledFinds, batch));
    unsettled_ = std::move(finds);
    return Error();
}

std::vector<UnsettledFind> PoolStore::unsettledFinds() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return unsettled_;
}

namespace {

// Height and hash must both match for a find to be left out. Of two finds at height 50 with
// different hashes, settling one keeps the other waiting.
std::vector<UnsettledFind> Without(const std::vector<UnsettledFind>& finds, uint32_t height,
                                   const core::fields::Bytes32& hash) {
    std::vector<UnsettledFind> left;
    for (const UnsettledFind& find : finds)
        if (find.height != height || find.hash != hash) left.push_back(find);
    return left;
}

}  // namespace

Error PoolStore::dropUnsettledFind(uint32_t height, const core::fields::Bytes32& hash) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<UnsettledFind> left = Without(unsettled_, height, hash);
    // Nothing matched, so there is nothing to write and the call succeeds; dropping a find again
    // is harmless.
    if (left.size() == unsettled_.size()) return Error();
    chain::statedomaindb::WriteBatch batch;
    TEVRIN_TRY(PutUnsettledLocked(batch, left));
    TEVRIN_TRY(Write(StoreWrite::UnsettledFinds, batch));
    unsettled_ = std::move(left);
    return Error();
}

// Credits, found block, counter and the shortened waiting list go into one batch. Split up, a
// crash in between could leave a find credited yet still waiting, and it would be credited again
// after a restart.
Error PoolStore::saveSettlement(uint32_t height, const core::fields::Bytes32& hash,
                                const std::vector<RecordWrite>& records) {
    std::lock_guard<std::mutex> lock(mutex_);
    MinerPoolStatus raised = status_;
    ++raised.FindBlockHashHeightTableLastestNumber;
    std::vector<UnsettledFind> left = Without(unsettled_, height, hash);
    chain::statedomaindb::WriteBatch batch;
    PutRecords(batch, records);
    PutFoundBlock(batch, height, hash, raised.FindBlockHashHeightTableLastestNumber);
    PutStatusLocked(batch, raised);
    TEVRIN_TRY(PutUnsettledLocked(batch, left));
    TEVRIN_TRY(Write(StoreWrite::FoundBlock, batch));
    status_ = raised;
    unsettled_ = std::move(left);
    return Error();
}

// ---- payments

Result<uint32_t> PoolStore::savePayment(const core::interfaces::Transaction& tx,
                                        const std::vector<RecordWrite>& records) {
    // Serialized before the lock is taken, so a transaction that cannot be serialized fails
    // without using up a number.
    TEVRIN_ASSIGN_OR_RETURN(Bytes value, TransferTxValue(tx));
    std::lock_guard<std::mutex> lock(mutex_);
    MinerPoolStatus raised = status_;
    // Numbers start at 1. The returned one is what revertPayment and dropUnminedPayment expect.
    const uint32_t number = ++raised.TransferHashTableLastestNumber;
    std::vector<uint32_t> unmined = unmined_;
    unmined.push_back(number);
    chain::statedomaindb::WriteBatch batch;
    PutStatusLocked(batch, raised);
    batch.Put(core::sys::AsBytes(TransferTxKey(number)), value);
    PutRecords(batch, records);
    PutUnminedLocked(batch, unmined);
    TEVRIN_TRY(Write(StoreWrite::Payment, batch));
    status_ = raised;
    unmined_ = std::move(unmined);
    return number;
}

// Undoes savePayment in one batch; `records` must hold the totals as they should stand without the
// payment. Only the newest payment can be taken back, because its number is given out again: after
// reverting 7 the counter is 6 and the next payment becomes 7. Reverting 5 at that point would
// make the counter point below payments still stored.
Error PoolStore::revertPayment(uint32_t number, const std::vector<RecordWrite>& records) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Zero is refused on its own: with no payment recorded it would equal the counter, and
    // lowering that would wrap to 4294967295.
    if (number == 0 || number != status_.TransferHashTableLastestNumber)
        return Error::Format("payment %d is not the last one recorded", number);
    MinerPoolStatus lowered = status_;
    --lowered.TransferHashTableLastestNumber;
    std::vector<uint32_t> unmined = unmined_;
    std::erase(unmined, number);
    chain::statedomaindb::WriteBatch batch;
    PutStatusLocked(batch, lowered);
    batch.Delete(core::sys::AsBytes(TransferTxKey(number)));
    PutRecords(batch, records);
    PutUnminedLocked(batch, unmined);
    TEVRIN_TRY(Write(StoreWrite::PaymentRevert, batch));
    status_ = lowered;
    unmined_ = std::move(unmined);
    return Error();
}

std::vector<uint32_t> PoolStore::unminedPayments() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return unmined_;
}

Error PoolStore::dropUnminedPayment(uint32_t number) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<uint32_t> unmined = unmined_;
    // Only the waiting list shrinks; the transaction stays stored under its number. A number not
    // listed succeeds without a write.
    if (std::erase(unmined, number) == 0) return Error();
    chain::statedomaindb::WriteBatch batch;
    PutUnminedLocked(batch, unmined);
    TEVRIN_TRY(Write(StoreWrite::UnminedPayments, batch));
    unmined_ = std::move(unmined);
    return Error();
}

namespace {

// The hook of kKillAtEnv: SIGKILL just before a write of the named kind.
StoreWriteHook KillHookFromEnvironment() {
    const char* at = std::getenv(kKillAtEnv);
    // Any other value, or none, gives an empty hook, which Write skips.
    if (at == nullptr || std::string_view(at) != "found_block") return {};
    return [](StoreWrite kind) {
        // Both saveFoundBlockHash and saveSettlement write with this kind. SIGKILL cannot be
        // caught, so the process ends with the batch unwritten, and a find being settled is still
        // in the stored waiting list at the next start.
        if (kind == StoreWrite::FoundBlock) ::raise(SIGKILL);
        return Error();
    };
}

}  // namespace

Result<std::unique_ptr<PoolStore>> OpenMinerPoolStore(const std::string& datadir) {
    Result<std::shared_ptr<chain::statedomaindb::Database>> db =
        chain::statedomaindb::Database::Open(datadir);
    if (!db.ok()) {
        core::sys::PrintLine("cnf.Datadir: " + datadir);
        return db.error();
    }
    // The environment is read once, here; a store constructed directly has just the hook it is
    // given.
    return std::make_unique<PoolStore>(std::move(db).value(), KillHookFromEnvironment());
}

}  // namespace tevrin::miner::minerpool
