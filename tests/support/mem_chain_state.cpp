/*
 * Keeps a ledger state in memory as a chain of layers, each holding only the values written
 * through it. A read starts at the layer it is called on and walks the parents until one has the
 * value; a write stays in its own layer until Merge copies it into the parent. Domain records and
 * diamonds are stored serialized and parsed again on each read. The block store, the rebuild mode
 * and the satoshi settings live in the root alone. Each layer has its own mutex, and walks lock
 * one layer at a time.
 */
#include "support/mem_chain_state.hpp"

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include "core/sys/output.hpp"

namespace tevrin::testing {

using core::sys::Bytes;
using core::sys::ByteView;
using core::sys::Error;
using core::sys::Result;

namespace {

// Indexed by Domain, so the order must follow that enum; the names appear in dump keys and in read
// errors.
constexpr std::string_view kDomainNames[MemChainState::kDomains] = {
    "balance", "diamond", "channel", "movebtc", "lockbls", "dmdlend", "btclend", "usrlend", "chaswap"};
constexpr size_t kTxHashSize = 32;  // bytes of a stored bitcoin-move transaction hash

// Most significant byte first: number 258 becomes the bytes 00 00 01 02.
Bytes MoveKey(uint32_t number) {
    return Bytes{static_cast<uint8_t>(number >> 24), static_cast<uint8_t>(number >> 16),
                 static_cast<uint8_t>(number >> 8), static_cast<uint8_t>(number)};
}

template <typename R>
Result<Bytes> Written(const R& record) {
    return record.Serialize();
}

// A stored value must read back whole: a record whose Size or write path disagrees with its read path
// would otherwise pass unnoticed.
template <typename R>
Result<R> ReadStored(std::string_view what, const Bytes& value) {
    R record;
    auto end = record.Parse(value, 0);
    if (!end.ok()) return Error::Format("stored %s does not read back: %s", what, end.error().text());
    if (*end != value.size()) {
        return Error::Format("stored %s reads %d of its %d bytes", what, *end, value.size());
    }
    return record;
}

std::string SupplyText(const stores::TotalSupply& s) {
    std::string marks;
    for (size_t i = 0; i < stores::TotalSupply::kSlotCount; ++i) marks += s.IsMarked(i) ? '1' : '0';
    return core::sys::ToHex(s.Serialize()) + "/" + marks;
}

}  // namespace

// The child gets this layer as a plain pointer and no share in its ownership, so the caller must
// keep this layer alive while the child is used.
std::shared_ptr<MemChainState> MemChainState::ForkMem() {
    return std::make_shared<MemChainState>(ChildKey(), this);
}

Result<core::interfaces::ChainStatePtr> MemChainState::Fork() {
    return core::interfaces::ChainStatePtr(ForkMem());
}

MemChainState& MemChainState::Root() {
    MemChainState* layer = this;
    while (layer->parent_) layer = layer->parent_;
    return *layer;
}

// Folds this layer's writes into its parent, one level only; a fork of a fork needs a Merge for
// each step to the root. This layer keeps its own values afterwards.
void MemChainState::Merge() {
    if (!parent_) core::sys::Fatal("MemChainState: a root has nothing to merge into");
    Layer own;
    {
        // A copy is taken so that this layer's lock is released before an ancestor's is taken; no
        // two layers are locked together here.
        std::lock_guard lock(mu_);
        own = layer_;
    }
    // The pending block's hash reaches the diamond it creates, wherever that diamond waits.
    if (own.pending_hash) {
        for (MemChainState* layer = parent_; layer; layer = layer->parent_) {
            std::lock_guard lock(layer->mu_);
            // The search begins at the parent and ends at the nearest layer with a pending
            // diamond, so older ones further up stay as they are.
            if (!layer->layer_.pending_diamond) continue;
            auto d = ReadStored<stores::DiamondSmelt>("pending diamond", *layer->layer_.pending_diamond);
            if (!d.ok()) core::sys::Fatal(d.error().text());
            d->ContainBlockHash = *own.pending_hash;
            layer->layer_.pending_diamond = d->Serialize().value();
            break;
        }
    }
    std::lock_guard lock(parent_->mu_);
    Layer& to = parent_->layer_;
    if (own.pending_height) to.pending_height = own.pending_height;
    if (own.pending_hash) to.pending_hash = own.pending_hash;
    if (own.pending_diamond) to.pending_diamond = own.pending_diamond;
    if (own.latest_block) to.latest_block = own.latest_block;
    if (own.latest_diamond) to.latest_diamond = own.latest_diamond;
    if (own.total_supply) to.total_supply = own.total_supply;
    for (size_t d = 0; d < kDomains; ++d) {
        // With A=5 and B=7 in the parent and A=3 here, the parent ends with A=3 and B=7. Keys are
        // added or replaced; no method here records a removal.
        for (auto& [key, value] : own.domains[d]) to.domains[d][key] = value;
    }
}

// Entries overwrite those already in out, which is what lets Contents stack the layers. Unset
// values leave no entry.
void MemChainState::DumpLayer(StateDump& out) const {
    std::lock_guard lock(mu_);
    for (size_t d = 0; d < kDomains; ++d) {
        for (const auto& [key, value] : layer_.domains[d]) {
            out[std::string(kDomainNames[d]) + "/" + core::sys::ToHex(key)] = core::sys::ToHex(value);
        }
    }
    if (layer_.pending_height) out["pending_height"] = std::to_string(*layer_.pending_height);
    if (layer_.pending_hash) out["pending_hash"] = layer_.pending_hash->ToHex();
    if (layer_.pending_diamond) out["pending_diamond"] = core::sys::ToHex(*layer_.pending_diamond);
    if (layer_.latest_block)
        out["latest_block"] = "height " + std::to_string(layer_.latest_block->GetHeight());
    if (layer_.latest_diamond) out["latest_diamond"] = core::sys::ToHex(*layer_.latest_diamond);
    if (layer_.total_supply) out["total_supply"] = SupplyText(*layer_.total_supply);
}

StateDump MemChainState::OwnWrites() const {
    StateDump out;
    DumpLayer(out);
    return out;
}

StateDump MemChainState::Contents() const {
    std::vector<const MemChainState*> layers;
    for (const MemChainState* layer = this; layer; layer = layer->parent_) layers.push_back(layer);
    StateDump out;
    // Root first, this layer last, so that the nearest write of a key is the one that remains.
    for (auto it = layers.rbegin(); it != layers.rend(); ++it) (*it)->DumpLayer(out);
    return out;
}

stores::Balance MemChainState::BalanceOf(const fields::Bytes21& addr) {
    auto b = Balance(addr);
    if (!b.ok()) {
        // A read error fails the running test but still returns an empty balance, so the test can
        // go on.
        ADD_FAILURE() << "balance read failed: " << b.error().text();
        return stores::NewEmptyBalance();
    }
    return b->value_or(stores::NewEmptyBalance());
}

// The flag goes to the root, so setting it through a fork changes it for the whole tree of layers.
void MemChainState::SetDatabaseVersionRebuildMode(bool on) {
    MemChainState& root = Root();
    std::lock_guard lock(root.mu_);
    root.rebuild_mode_ = on;
}

void MemChainState::SetSatoshiGenesisCheck(bool on) {
    MemChainState& root = Root();
    std::lock_guard lock(root.mu_);
    root.satoshi_check_ = on;
}

void MemChainState::AddValidatedSatoshiGenesis(const stores::SatoshiGenesis& entry) {
    MemChainState& root = Root();
    std::lock_guard lock(root.mu_);
    root.satoshi_entries_[entry.TransferNo.value] = entry;
}

// A source that is set takes precedence over the added entries and the check flag; an empty one
// brings them back into use.
void MemChainState::SetSatoshiGenesisSource(SatoshiGenesisSource source) {
    MemChainState& root = Root();
    std::lock_guard lock(root.mu_);
    root.satoshi_source_ = std::move(source);
}

// ---- Records

std::optional<Bytes> MemChainState::Lookup(Domain domain, ByteView key) const {
    // Looks in this layer only and returns a copy, so the value stays valid once the lock is gone.
    std::lock_guard lock(mu_);
    const auto& map = layer_.domains[domain];
    auto it = map.find(Bytes(key.begin(), key.end()));
    if (it == map.end()) return std::nullopt;
    return it->second;
}

// If the root holds a balance of 5 and a fork wrote 3, the fork reads 3 and the root still reads
// 5. A stored value that does not parse is returned as an error, with no fallback to the parent;
// an empty optional means that no layer has the key.
template <typename R>
Result<std::optional<R>> MemChainState::ReadRecord(Domain domain, ByteView key) {
    for (const MemChainState* layer = this; layer; layer = layer->parent_) {
        auto value = layer->Lookup(domain, key);
        if (!value) continue;
        TEVRIN_ASSIGN_OR_RETURN(R record, ReadStored<R>(kDomainNames[domain], *value));
        return std::optional<R>(std::move(record));
    }
    return std::optional<R>();
}

// Serialization comes before the lock and the map, so a record that fails to serialize leaves the
// layer unchanged.
template <typename R>
Error MemChainState::WriteRecord(Domain domain, ByteView key, const R& record) {
    TEVRIN_ASSIGN_OR_RETURN(Bytes value, Written(record));
    std::lock_guard lock(mu_);
    layer_.domains[domain][Bytes(key.begin(), key.end())] = std::move(value);
    return {};
}

// Unlike the other record reads, success here always carries a value; filling it in writes nothing
// to the layer.
Result<std::optional<stores::Balance>> MemChainState::Balance(const fields::Bytes21& addr) {
    TEVRIN_ASSIGN_OR_RETURN(auto found, ReadRecord<stores::Balance>(kBalance, addr.View()));
    // The root state answers an unknown address with an empty balance.
    if (!found) found = stores::NewEmptyBalance();
    return found;
}
Error MemChainState::BalanceSet(const fields::Bytes21& addr, const stores::Balance& value) {
    return WriteRecord(kBalance, addr.View(), value);
}

Result<std::optional<stores::BitcoinSystemLending>> MemChainState::BitcoinSystemLending(
    const fields::Bytes15& id) {
    return ReadRecord<stores::BitcoinSystemLending>(kBtclend, id.View());
}
// Create and Update share WriteRecord, here and for the other record types, so neither looks
// whether the id exists: a create can replace and an update can add.
Error MemChainState::BitcoinLendingCreate(const fields::Bytes15& id,
                                          const stores::BitcoinSystemLending& value) {
    return WriteRecord(kBtclend, id.View(), value);
}
Error MemChainState::BitcoinLendingUpdate(const fields::Bytes15& id,
                                          const stores::BitcoinSystemLending& value) {
    return WriteRecord(kBtclend, id.View(), value);
}

Result<std::optional<stores::Channel>> MemChainState::Channel(const fields::Bytes16& id) {
    return ReadRecord<stores::Channel>(kChannel, id.View());
}
Error MemChainState::ChannelCreate(const fields::Bytes16& id, const stores::Channel& value) {
    return WriteRecord(kChannel, id.View(), value);
}
Error MemChainState::ChannelUpdate(const fields::Bytes16& id, const stores::Channel& value) {
    return WriteRecord(kChannel, id.View(), value);
}

// Channels and chaswaps both use 16-byte ids, but each has its own domain, so equal ids do not
// collide.
Result<std::optional<stores::Chaswap>> MemChainState::Chaswap(const fields::Bytes16& id) {
    return ReadRecord<stores::Chaswap>(kChaswap, id.View());
}
Error MemChainState::ChaswapCreate(const fields::Bytes16& id, const stores::Chaswap& value) {
    return WriteRecord(kChaswap, id.View(), value);
}
Error MemChainState::ChaswapUpdate(const fields::Bytes16& id, const stores::Chaswap& value) {
    return WriteRecord(kChaswap, id.View(), value);
}

// An unknown name gives a successful result with an empty optional, so callers must test both.
Result<std::optional<stores::Diamond>> MemChainState::Diamond(const fields::Bytes6& name) {
    return ReadRecord<stores::Diamond>(kDiamond, name.View());
}
Error MemChainState::DiamondSet(const fields::Bytes6& name, const stores::Diamond& value) {
    return WriteRecord(kDiamond, name.View(), value);
}

Result<std::optional<stores::DiamondSystemLending>> MemChainState::DiamondSystemLending(
    const fields::Bytes14& id) {
    return ReadRecord<stores::DiamondSystemLending>(kDmdlend, id.View());
}
Error MemChainState::DiamondLendingCreate(const fields::Bytes14& id,
                                          const stores::DiamondSystemLending& value) {
    return WriteRecord(kDmdlend, id.View(), value);
}
Error MemChainState::DiamondLendingUpdate(const fields::Bytes14& id,
                                          const stores::DiamondSystemLending& value) {
    return WriteRecord(kDmdlend, id.View(), value);
}

Result<std::optional<stores::Lockbls>> MemChainState::Lockbls(const fields::Bytes18& id) {
    return ReadRecord<stores::Lockbls>(kLockbls, id.View());
}
Error MemChainState::LockblsCreate(const fields::Bytes18& id, const stores::Lockbls& value) {
    return WriteRecord(kLockbls, id.View(), value);
}
Error MemChainState::LockblsUpdate(const fields::Bytes18& id, const stores::Lockbls& value) {
    return WriteRecord(kLockbls, id.View(), value);
}

Result<std::optional<stores::UserLending>> MemChainState::UserLending(const fields::Bytes17& id) {
    return ReadRecord<stores::UserLending>(kUsrlend, id.View());
}
Error MemChainState::UserLendingCreate(const fields::Bytes17& id, const stores::UserLending& value) {
    return WriteRecord(kUsrlend, id.View(), value);
}
Error MemChainState::UserLendingUpdate(const fields::Bytes17& id, const stores::UserLending& value) {
    return WriteRecord(kUsrlend, id.View(), value);
}

// ---- Bitcoin moves

Result<Bytes> MemChainState::ReadMoveBTCTxHashByNumber(uint32_t number) {
    const Bytes key = MoveKey(number);
    for (const MemChainState* layer = this; layer; layer = layer->parent_) {
        auto value = layer->Lookup(kMoveBtc, key);
        if (!value) continue;
        // These values are bare hashes without a record type, so the length is the one check made
        // when reading.
        if (value->size() != kTxHashSize) return Error("move btc store file break.");
        return *value;
    }
    // Empty bytes, not an error, stand for a number that has no hash.
    return Bytes();
}

Error MemChainState::SaveMoveBTCBelongTxHash(uint32_t number, ByteView trs_hash) {
    std::lock_guard lock(mu_);
    layer_.domains[kMoveBtc][MoveKey(number)] = Bytes(trs_hash.begin(), trs_hash.end());
    return {};
}

// The answer is chosen in order: the source's, if one is set; with the check off, no entry and
// this layer's in-pool flag; with it on, the entry if there is one, and true either way.
std::pair<std::optional<stores::SatoshiGenesis>, bool> MemChainState::LoadValidatedSatoshiGenesis(
    int64_t number) {
    bool in_pool = false;
    {
        // This block ends before the root is locked, because on a root the two are the same mutex
        // and it would be asked for while still held.
        std::lock_guard lock(mu_);
        in_pool = in_pool_;
    }
    MemChainState& root = Root();
    SatoshiGenesisSource source;
    {
        std::lock_guard lock(root.mu_);
        source = root.satoshi_source_;
    }
    // The source is called through a copy with no lock held, so it may itself use this state.
    if (source) return source(number);
    std::lock_guard lock(root.mu_);
    if (!root.satoshi_check_) return {std::nullopt, in_pool};
    auto it = root.satoshi_entries_.find(number);
    if (it == root.satoshi_entries_.end()) return {std::nullopt, true};
    return {it->second, true};
}

// ---- Pending block, latest block and diamond, supply

uint64_t MemChainState::GetPendingBlockHeight() {
    for (const MemChainState* layer = this; layer; layer = layer->parent_) {
        std::lock_guard lock(layer->mu_);
        if (layer->layer_.pending_height) return *layer->layer_.pending_height;
    }
    // Zero stands for no pending height in any layer.
    return 0;
}

std::optional<fields::Bytes32> MemChainState::GetPendingBlockHash() {
    // The hash belongs to the layer that set the pending height.
    for (const MemChainState* layer = this; layer; layer = layer->parent_) {
        std::lock_guard lock(layer->mu_);
        // The walk ends at this layer even when it has no hash: a fork that sets height 11 over a
        // parent with height 10 and a hash has none until it sets its own.
        if (layer->layer_.pending_height) return layer->layer_.pending_hash;
    }
    return std::nullopt;
}

void MemChainState::SetPendingBlockHeight(uint64_t height) {
    std::lock_guard lock(mu_);
    layer_.pending_height = height;
}

// On a layer without its own pending height, GetPendingBlockHash does not return this hash, but
// Merge still hands it on.
void MemChainState::SetPendingBlockHash(const fields::Bytes32& hash) {
    std::lock_guard lock(mu_);
    layer_.pending_hash = hash;
}

Result<std::optional<stores::DiamondSmelt>> MemChainState::GetPendingSubmitStoreDiamond() {
    for (const MemChainState* layer = this; layer; layer = layer->parent_) {
        std::lock_guard lock(layer->mu_);
        if (!layer->layer_.pending_diamond) continue;
        TEVRIN_ASSIGN_OR_RETURN(
            auto d, ReadStored<stores::DiamondSmelt>("pending diamond", *layer->layer_.pending_diamond));
        return std::optional(std::move(d));
    }
    return std::optional<stores::DiamondSmelt>();
}

Error MemChainState::SetPendingSubmitStoreDiamond(const stores::DiamondSmelt& diamond) {
    TEVRIN_ASSIGN_OR_RETURN(Bytes value, Written(diamond));
    std::lock_guard lock(mu_);
    layer_.pending_diamond = std::move(value);
    return {};
}

// Having no latest block is an error here, while ReadLastestDiamond treats a missing diamond as an
// empty success.
Result<core::interfaces::BlockPtr> MemChainState::ReadLastestBlockHeadAndMeta() {
    for (const MemChainState* layer = this; layer; layer = layer->parent_) {
        std::lock_guard lock(layer->mu_);
        if (layer->layer_.latest_block) return layer->layer_.latest_block;
    }
    return Error("MemChainState: no latest block set");
}

Error MemChainState::SetLastestBlockHeadAndMeta(const core::interfaces::BlockPtr& block) {
    std::lock_guard lock(mu_);
    layer_.latest_block = block;
    return {};
}

Result<std::optional<stores::DiamondSmelt>> MemChainState::ReadLastestDiamond() {
    for (const MemChainState* layer = this; layer; layer = layer->parent_) {
        std::lock_guard lock(layer->mu_);
        if (!layer->layer_.latest_diamond) continue;
        TEVRIN_ASSIGN_OR_RETURN(
            auto d, ReadStored<stores::DiamondSmelt>("latest diamond", *layer->layer_.latest_diamond));
        return std::optional(std::move(d));
    }
    return std::optional<stores::DiamondSmelt>();
}

Error MemChainState::SetLastestDiamond(const stores::DiamondSmelt& diamond) {
    TEVRIN_ASSIGN_OR_RETURN(Bytes value, Written(diamond));
    std::lock_guard lock(mu_);
    layer_.latest_diamond = std::move(value);
    return {};
}

Result<stores::TotalSupply> MemChainState::ReadTotalSupply() {
    for (const MemChainState* layer = this; layer; layer = layer->parent_) {
        std::lock_guard lock(layer->mu_);
        // The clone keeps the layer's supply apart from what the caller does with it; changes
        // count only after UpdateSetTotalSupply.
        if (layer->layer_.total_supply) return layer->layer_.total_supply->Clone();
    }
    return stores::NewTotalSupplyStoreData();
}

Error MemChainState::UpdateSetTotalSupply(const stores::TotalSupply& supply) {
    std::lock_guard lock(mu_);
    layer_.total_supply = supply.Clone();
    return {};
}

// ---- Other

core::interfaces::BlockStore* MemChainState::BlockStore() {
    MemChainState& root = Root();
    std::lock_guard lock(root.mu_);
    return root.block_store_;
}

Error MemChainState::SetBlockStore(core::interfaces::BlockStore* store) {
    // BlockStore looks only in the root, so a store set on a fork would never be found.
    if (parent_) return Error("Can only be set chainstore in the final state.");
    std::lock_guard lock(mu_);
    // The pointer is kept without ownership; the caller must keep the store alive as long as the
    // state uses it.
    block_store_ = store;
    return {};
}

bool MemChainState::IsDatabaseVersionRebuildMode() {
    MemChainState& root = Root();
    std::lock_guard lock(root.mu_);
    return root.rebuild_mode_;
}

// The flag belongs to this layer alone; neither IsInMemTxPool nor Merge carries it between layers.
void MemChainState::SetInMemTxPool(bool in_pool) {
    std::lock_guard lock(mu_);
    in_pool_ = in_pool;
}

bool MemChainState::IsInMemTxPool() {
    std::lock_guard lock(mu_);
    return in_pool_;
}

}  // namespace tevrin::testing
