/*
 * Keeps the pool's records in a key-value database: a status record with two running counters,
 * found blocks by height and by number, payment transactions by number, and each address's reward
 * totals. Records are fixed-offset, big-endian byte strings under prefixed keys. The status is
 * read once on construction; from then on the copy in memory, guarded by statusMutex_, leads and
 * is written back whenever a number is handed out. An address's rewards pass from unconfirmed to
 * deserved to complete, in memory first; they reach the database only through
 * saveAccountStoreData.
 */
#include "miner/minerpool/pool_store.hpp"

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

// Most significant byte first, so 258 becomes 00 00 01 02 and the numbered keys under one prefix
// sort bytewise in numeric order.
void AppendUint32(std::string& out, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>(value >> shift));
}

std::string NumberedKey(std::string_view prefix, uint32_t number) {
    std::string key(prefix);
    AppendUint32(key, number);
    return key;
}

// Does no bounds check of its own: the caller must know that four bytes follow `seek`. Each byte
// is widened before its shift, since a byte of 128 or more shifted by 24 would not fit a signed
// int.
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

// The raw address bytes follow the prefix, not the readable text form.
std::string AccountStoreDataKey(const core::fields::Bytes21& address) {
    std::string key(kAccountStoreDataPrefix);
    key.append(address.bytes.begin(), address.bytes.end());
    return key;
}

// ---- MinerPoolStatus ----

void MinerPoolStatus::SerializeTo(Bytes& out) const {
    VarUint4(FindBlockHashHeightTableLastestNumber).SerializeTo(out);
    VarUint4(TransferHashTableLastestNumber).SerializeTo(out);
    // Zero bytes held in reserve after the two counters; Parse does not read them.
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
    // The order and widths here fix the offsets that Parse reads: 4-byte counts at 0 and 4, 8-byte
    // totals at 8, 16 and 24, the transfer height at 32, the entry count at 36. Changing one side
    // alone makes stored records unreadable.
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
    // The product below is taken in 64 bits because the count comes from the stored bytes: at 12
    // bytes an entry, a count of 357913942 would wrap to 8 in 32 bits and pass the check.
    const uint32_t count = ReadUint32(buf, seek + 36);
    // The count is checked against what the buffer holds before any entry is reserved.
    if (!core::fields::HasRoom(buf, seek, kFixedSize + static_cast<uint64_t>(kEntrySize) * count)) {
        return Error("account store data size error.");
    }
    // Filled aside and moved into place at the end, so a failed parse leaves the object as it was.
    AccountStoreData read;
    read.findBlocks = ReadUint32(buf, seek);
    read.findCoins = ReadUint32(buf, seek + 4);
    read.completeRewards = ReadUint64(buf, seek + 8);
    read.deservedRewards = ReadUint64(buf, seek + 16);
    read.unconfirmedRewards = ReadUint64(buf, seek + 24);
    read.prevTransferBlockHeight = ReadUint32(buf, seek + 32);
    read.unconfirmedRewardList.reserve(count);
    // Entries start after the 40-byte head, each a 4-byte height and an 8-byte amount. With two
    // entries, `others` begins 64 bytes after `seek`.
    uint32_t at = seek + kHeadSize;
    for (uint32_t i = 0; i < count; ++i, at += kEntrySize) {
        read.unconfirmedRewardList.push_back({ReadUint32(buf, at), ReadUint64(buf, at + 4)});
    }
    Result<uint32_t> end = read.others.Parse(buf, at);
    if (!end.ok()) return end.error();
    *this = std::move(read);
    return *end;
}

// Deserved moves from unconfirmed to deserved, the other kind from deserved to complete, so the
// sum of the three totals stays the same. With 500 unconfirmed, moving 300 leaves 200; moving 600
// returns false and changes nothing.
bool AccountStoreData::moveRewards(RewardMove kind, uint64_t amount) {
    uint64_t& from = kind == RewardMove::Deserved ? unconfirmedRewards : deservedRewards;
    uint64_t& to = kind == RewardMove::Deserved ? deservedRewards : completeRewards;
    if (from < amount) return false;
    from -= amount;
    to += amount;
    return true;
}

// Takes the entry at the front, the one appended first; a max_height of 0 means no limit. With
// entries at 100 and 124 and a limit of 110, the first call gives 100 and the next gives nothing.
// The unconfirmedRewards total is not touched: the caller must move the entry's amount with
// moveRewards, or list and total drift apart.
std::optional<UnconfirmedReward> AccountStoreData::unshiftUnconfirmedRewards(uint32_t max_height) {
    if (unconfirmedRewardList.empty()) return std::nullopt;
    const UnconfirmedReward first = unconfirmedRewardList.front();
    if (max_height != 0 && first.height > max_height) return std::nullopt;
    unconfirmedRewardList.erase(unconfirmedRewardList.begin());
    return first;
}

// Total and list grow together, so the total covers the new entry until its amount is moved on.
void AccountStoreData::appendUnconfirmedRewards(uint32_t height, uint64_t amount) {
    unconfirmedRewards += amount;
    unconfirmedRewardList.push_back({height, amount});
}

// ---- SharedAccountStoreData ----

AccountStoreData SharedAccountStoreData::Get() const {
    std::lock_guard<std::mutex> lock(changeMutex);
    return data_;
}

bool SharedAccountStoreData::moveRewards(RewardMove kind, uint64_t amount) {
    return Change([&](AccountStoreData& data) { return data.moveRewards(kind, amount); });
}

std::optional<UnconfirmedReward> SharedAccountStoreData::unshiftUnconfirmedRewards(uint32_t max_height) {
    return Change([&](AccountStoreData& data) { return data.unshiftUnconfirmedRewards(max_height); });
}

void SharedAccountStoreData::appendUnconfirmedRewards(uint32_t height, uint64_t amount) {
    Change([&](AccountStoreData& data) { data.appendUnconfirmedRewards(height, amount); });
}

// ---- PoolStore ----

PoolStore::PoolStore(std::shared_ptr<chain::statedomaindb::Database> db) : db_(std::move(db)) {
    status_ = readStatus();
}

MinerPoolStatus PoolStore::status() const {
    std::lock_guard<std::mutex> lock(statusMutex_);
    return status_;
}

Error PoolStore::saveStatus() {
    std::lock_guard<std::mutex> lock(statusMutex_);
    return saveStatusLocked();
}

// Needs statusMutex_. The methods that hand out numbers already hold it, and calling saveStatus
// from them would lock the same mutex twice.
Error PoolStore::saveStatusLocked() { return db_->Put(core::sys::AsBytes(StatusKey()), status_.Serialize()); }

MinerPoolStatus PoolStore::readStatus() const {
    MinerPoolStatus status;
    Result<std::optional<Bytes>> value = db_->Get(core::sys::AsBytes(StatusKey()));
    if (!value.ok() || !value->has_value()) return status;
    if (!status.Parse(**value, 0).ok()) return MinerPoolStatus{};
    return status;
}

// The hash is stored before a number is taken, so a failure there uses none up. The counter is
// saved before the index entry, so a restart does not give the number out again; if the last write
// fails, the number stays without an entry and readFoundBlockIndex returns nothing for it.
Error PoolStore::saveFoundBlockHash(uint32_t height, const core::fields::Bytes32& hash) {
    TEVRIN_TRY(db_->Put(core::sys::AsBytes(FoundBlockHashKey(height)), hash.View()));
    std::lock_guard<std::mutex> lock(statusMutex_);
    const uint32_t number = ++status_.FindBlockHashHeightTableLastestNumber;
    TEVRIN_TRY(saveStatusLocked());
    return db_->Put(core::sys::AsBytes(FoundBlockIndexKey(number)), VarUint4(height).Serialize());
}

// A failed read, a missing key and a value of the wrong size all look the same to the caller: no
// hash.
std::optional<core::fields::Bytes32> PoolStore::readFoundBlockHash(uint32_t height) const {
    Result<std::optional<Bytes>> value = db_->Get(core::sys::AsBytes(FoundBlockHashKey(height)));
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

Error PoolStore::saveAccountStoreData(const core::fields::Bytes21& address, const AccountStoreData& data) {
    return db_->Put(core::sys::AsBytes(AccountStoreDataKey(address)), data.Serialize());
}

Error PoolStore::saveAccountStoreData(const core::fields::Bytes21& address,
                                      const SharedAccountStoreData& data) {
    // Get returns a snapshot and releases the record's mutex before the database write, so a
    // change made after it is not part of this save.
    return saveAccountStoreData(address, data.Get());
}

Result<AccountStoreData> PoolStore::loadAccountStoreData(uint32_t height,
                                                         const core::fields::Bytes21& address) const {
    AccountStoreData data;
    // Stands only for an address with no stored record; a successful Parse replaces the whole
    // object, this height included.
    data.prevTransferBlockHeight = height;
    TEVRIN_ASSIGN_OR_RETURN(std::optional<Bytes> stored,
                            db_->Get(core::sys::AsBytes(AccountStoreDataKey(address))));
    if (stored.has_value()) {
        Result<uint32_t> parsed = data.Parse(*stored, 0);
        // An unreadable record is an error, not a fresh start, since zero totals saved later would
        // overwrite what the address is owed.
        if (!parsed.ok()) {
            return Error::Format("stored totals of %s cannot be read: %s", address.ToReadable(),
                                 parsed.error().text());
        }
    }
    return data;
}

Error PoolStore::saveTransferTx(const core::interfaces::Transaction& tx) {
    // The value is the 32-byte hash followed by the serialized transaction. It is built before the
    // lock and the counter step, so a transaction that cannot be serialized takes no number.
    Bytes value;
    value.reserve(core::fields::Bytes32::kSize + tx.Size());
    tx.Hash().SerializeTo(value);
    TEVRIN_TRY(tx.SerializeTo(value));
    std::lock_guard<std::mutex> lock(statusMutex_);
    const uint32_t number = ++status_.TransferHashTableLastestNumber;
    TEVRIN_TRY(saveStatusLocked());
    return db_->Put(core::sys::AsBytes(TransferTxKey(number)), value);
}

std::optional<Bytes> PoolStore::readTransferTx(uint32_t number) const {
    Result<std::optional<Bytes>> value = db_->Get(core::sys::AsBytes(TransferTxKey(number)));
    if (!value.ok()) return std::nullopt;
    // A missing key is already an empty optional here, so it passes through unchanged. The bytes
    // still begin with the hash.
    return std::move(value).value();
}

Result<std::unique_ptr<PoolStore>> OpenMinerPoolStore(const std::string& datadir) {
    Result<std::shared_ptr<chain::statedomaindb::Database>> db =
        chain::statedomaindb::Database::Open(datadir);
    if (!db.ok()) {
        core::sys::PrintLine("cnf.Datadir: " + datadir);
        return db.error();
    }
    return std::make_unique<PoolStore>(std::move(db).value());
}

}  // namespace tevrin::miner::minerpool
