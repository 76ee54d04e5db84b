// The ledger record reads and writes of ChainState, and the bitcoin-move numbers.
#include <mutex>
#include <string_view>

#include "chain/chainstatev2/chain_state.hpp"

namespace tevrin::chain::chainstatev2 {

using core::sys::Bytes;
using core::sys::ByteView;
using core::sys::Error;
using core::sys::Result;
namespace fields = core::fields;
namespace stores = core::stores;

namespace {

constexpr size_t kMoveTxHashSize = 32;  // bytes of the transaction hash kept per transfer number
// Indexed by RecordDomain, so the names must stand in the order of its enumerators.
constexpr std::string_view kRecordNames[ChainState::kRecordDomains] = {
    "balance", "diamond", "channel", "movebtc", "lockbls", "dmdlend", "btclend", "usrlend", "chaswap"};

// The number's four bytes, high byte first: 258 (0x00000102) becomes 00 00 01 02. The save and the
// read of a move hash both build their key here; another byte order would miss the hashes already
// stored.
Bytes MoveKey(uint32_t number) {
    return Bytes{static_cast<uint8_t>(number >> 24), static_cast<uint8_t>(number >> 16),
                 static_cast<uint8_t>(number >> 8), static_cast<uint8_t>(number)};
}

}  // namespace

// Looks in this layer alone; the callers walk down the bases. A layer over a base asks just its
// own domain. The root, which has no base, answers from its snapshot once published, and before
// that from its staged records first and its stored ones second.
Result<std::optional<Bytes>> ChainState::FindOwn(RecordDomain domain, ByteView key) {
    if (base_) return domains_[domain]->Get(key);
    TEVRIN_TRY(CheckOpen());
    if (IsPublished()) return domains_[domain]->Get(key, snapshot_.get());
    std::shared_ptr<Domain> staged;
    {
        // Only the pointer is copied under the lock. The shared_ptr keeps the staged domain alive
        // for the lookup below even if staged_ is given another one meanwhile, and the lookup
        // itself runs without the mutex.
        std::shared_lock lock(mutex_);
        staged = staged_[domain];
    }
    TEVRIN_ASSIGN_OR_RETURN(std::optional<Bytes> value, staged->Get(key));
    if (value) return value;
    return domains_[domain]->Get(key);
}

// Writes into this layer and never into its base, so one key may hold different values in
// different layers. A published state refuses before anything is touched.
Error ChainState::WriteOwn(RecordDomain domain, ByteView key, ByteView value) {
    if (IsPublished()) return Error(kPublishedReadOnly);
    if (base_) return domains_[domain]->Set(key, value);
    // The root only stages: its records reach the disk with the next submit, all at once.
    TEVRIN_TRY(CheckOpen());
    // Must come before staged_ is read, so that the pointer taken below is the one in place once
    // staging has begun.
    BeginStaging();
    std::shared_ptr<Domain> staged;
    {
        std::shared_lock lock(mutex_);
        staged = staged_[domain];
    }
    return staged->Set(key, value);
}

// Walks from this layer down to the root and takes the first record found. If the root holds a
// balance of 5 for an address and the layer above it one of 3, the read gives 3. An error in a
// layer ends the walk, so an older record never stands in for one that could not be read.
template <typename R>
Result<std::optional<R>> ChainState::ReadRecord(RecordDomain domain, ByteView key) {
    for (ChainState* layer = this; layer; layer = layer->base_.get()) {
        TEVRIN_ASSIGN_OR_RETURN(std::optional<Bytes> value, layer->FindOwn(domain, key));
        if (!value) continue;
        // A stored record that does not read is damage, never an absent record.
        R record;
        if (auto end = record.Parse(*value, 0); !end.ok()) {
            return Error::Format("stored %s record %s is damaged: %s", kRecordNames[domain],
                                 core::sys::ToHex(key), end.error().text());
        }
        return std::optional<R>(std::move(record));
    }
    return std::optional<R>();
}

template <typename R>
Error ChainState::WriteRecord(RecordDomain domain, ByteView key, const R& record) {
    // Serializing comes first, so a record that fails to serialize leaves the layer as it was.
    TEVRIN_ASSIGN_OR_RETURN(Bytes value, record.Serialize());
    return WriteOwn(domain, key, value);
}

// On success the optional is never empty, unlike in the other record reads, so a caller cannot
// tell an unused address from one stored with an empty balance.
Result<std::optional<stores::Balance>> ChainState::Balance(const fields::Bytes21& addr) {
    TEVRIN_ASSIGN_OR_RETURN(std::optional<stores::Balance> found,
                            ReadRecord<stores::Balance>(kBalance, addr.View()));
    // An address nothing was stored for has an empty balance.
    if (!found) found = stores::NewEmptyBalance();
    return found;
}
Error ChainState::BalanceSet(const fields::Bytes21& addr, const stores::Balance& value) {
    return WriteRecord(kBalance, addr.View(), value);
}

Result<std::optional<stores::Diamond>> ChainState::Diamond(const fields::Bytes6& name) {
    return ReadRecord<stores::Diamond>(kDiamond, name.View());
}
Error ChainState::DiamondSet(const fields::Bytes6& name, const stores::Diamond& value) {
    return WriteRecord(kDiamond, name.View(), value);
}

Result<std::optional<stores::Channel>> ChainState::Channel(const fields::Bytes16& id) {
    return ReadRecord<stores::Channel>(kChannel, id.View());
}
// Create and update are the same write, here and for the records below. Neither looks for an
// existing record: a create on a used id replaces what this layer holds, and an update of an
// unknown id stores it.
Error ChainState::ChannelCreate(const fields::Bytes16& id, const stores::Channel& value) {
    return WriteRecord(kChannel, id.View(), value);
}
Error ChainState::ChannelUpdate(const fields::Bytes16& id, const stores::Channel& value) {
    return WriteRecord(kChannel, id.View(), value);
}

Result<std::optional<stores::Lockbls>> ChainState::Lockbls(const fields::Bytes18& id) {
    return ReadRecord<stores::Lockbls>(kLockbls, id.View());
}
Error ChainState::LockblsCreate(const fields::Bytes18& id, const stores::Lockbls& value) {
    return WriteRecord(kLockbls, id.View(), value);
}
Error ChainState::LockblsUpdate(const fields::Bytes18& id, const stores::Lockbls& value) {
    return WriteRecord(kLockbls, id.View(), value);
}

Result<std::optional<stores::DiamondSystemLending>> ChainState::DiamondSystemLending(
    const fields::Bytes14& id) {
    return ReadRecord<stores::DiamondSystemLending>(kDmdlend, id.View());
}
Error ChainState::DiamondLendingCreate(const fields::Bytes14& id, const stores::DiamondSystemLending& value) {
    return WriteRecord(kDmdlend, id.View(), value);
}
Error ChainState::DiamondLendingUpdate(const fields::Bytes14& id, const stores::DiamondSystemLending& value) {
    return WriteRecord(kDmdlend, id.View(), value);
}

Result<std::optional<stores::BitcoinSystemLending>> ChainState::BitcoinSystemLending(
    const fields::Bytes15& id) {
    return ReadRecord<stores::BitcoinSystemLending>(kBtclend, id.View());
}
Error ChainState::BitcoinLendingCreate(const fields::Bytes15& id, const stores::BitcoinSystemLending& value) {
    return WriteRecord(kBtclend, id.View(), value);
}
Error ChainState::BitcoinLendingUpdate(const fields::Bytes15& id, const stores::BitcoinSystemLending& value) {
    return WriteRecord(kBtclend, id.View(), value);
}

Result<std::optional<stores::UserLending>> ChainState::UserLending(const fields::Bytes17& id) {
    return ReadRecord<stores::UserLending>(kUsrlend, id.View());
}
Error ChainState::UserLendingCreate(const fields::Bytes17& id, const stores::UserLending& value) {
    return WriteRecord(kUsrlend, id.View(), value);
}
Error ChainState::UserLendingUpdate(const fields::Bytes17& id, const stores::UserLending& value) {
    return WriteRecord(kUsrlend, id.View(), value);
}

Result<std::optional<stores::Chaswap>> ChainState::Chaswap(const fields::Bytes16& id) {
    return ReadRecord<stores::Chaswap>(kChaswap, id.View());
}
Error ChainState::ChaswapCreate(const fields::Bytes16& id, const stores::Chaswap& value) {
    return WriteRecord(kChaswap, id.View(), value);
}
Error ChainState::ChaswapUpdate(const fields::Bytes16& id, const stores::Chaswap& value) {
    return WriteRecord(kChaswap, id.View(), value);
}

// The hash is stored as raw bytes, without a record format; its length is tested on reading.
Error ChainState::SaveMoveBTCBelongTxHash(uint32_t number, ByteView trs_hash) {
    return WriteOwn(kMoveBtc, MoveKey(number), trs_hash);
}

Result<Bytes> ChainState::ReadMoveBTCTxHashByNumber(uint32_t number) {
    const Bytes key = MoveKey(number);
    for (ChainState* layer = this; layer; layer = layer->base_.get()) {
        TEVRIN_ASSIGN_OR_RETURN(std::optional<Bytes> value, layer->FindOwn(kMoveBtc, key));
        if (!value) continue;
        // Any length but 32, even zero, is an error, so the empty result at the end can only mean
        // that no layer has the number.
        if (value->size() != kMoveTxHashSize) return Error("move btc store file break.");
        return std::move(*value);
    }
    return Bytes();
}

}  // namespace tevrin::chain::chainstatev2
