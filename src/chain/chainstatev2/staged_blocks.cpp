/*
 * Keeps the staged blocks in one vector and finds them through maps from height, hash, transaction
 * hash and diamond to a position in it. A lookup that hits is answered from the block in memory,
 * serialized on demand, and needs no store; a miss goes on to the store, or fails if none is set.
 * One mutex covers the vector, the maps and the store pointer, and it stays held during the
 * store's own read, so the store must not call back into this object.
 */
#include "chain/chainstatev2/staged_blocks.hpp"

#include "core/blocks/block_v1.hpp"

namespace tevrin::chain::chainstatev2 {

using core::fields::Bytes32;
using core::interfaces::BlockStore;
using core::stores::DiamondSmelt;
using core::sys::Bytes;
using core::sys::Error;
using core::sys::Result;

void StagedBlocks::SetStore(BlockStore* store) {
    std::lock_guard lock(mutex_);
    store_ = store;
}

void StagedBlocks::Add(Entry entry) {
    std::lock_guard lock(mutex_);
    // The position the entry will have after the push_back below. The maps are filled first
    // because they read from the entry, which is moved away at the end. A key that is already
    // present is pointed at the new entry.
    const size_t index = entries_.size();
    by_height_[entry.block->GetHeight()] = index;
    by_hash_[entry.hash] = index;
    const auto& transactions = entry.block->GetTransactions();
    // The coinbase is never found by hash, as in the store.
    for (size_t i = 1; i < transactions.size(); ++i) transactions_[transactions[i]->Hash()] = {index, i};
    if (entry.diamond) {
        diamonds_[entry.diamond->Diamond] = index;
        diamond_numbers_[entry.diamond->Number.value] = index;
    }
    entries_.push_back(std::move(entry));
}

// The maps hold positions in the vector, so all are emptied under one lock; a position left behind
// would point past its end. The store stays set.
void StagedBlocks::Clear() {
    std::lock_guard lock(mutex_);
    entries_.clear();
    by_height_.clear();
    by_hash_.clear();
    transactions_.clear();
    diamonds_.clear();
    diamond_numbers_.clear();
}

// Returns a copy, so the caller can go through the list without the mutex while blocks are added
// or cleared.
std::vector<StagedBlocks::Entry> StagedBlocks::Entries() const {
    std::lock_guard lock(mutex_);
    return entries_;
}

size_t StagedBlocks::Count() const {
    std::lock_guard lock(mutex_);
    return entries_.size();
}

std::optional<uint64_t> StagedBlocks::TimestampAt(uint64_t height) const {
    std::lock_guard lock(mutex_);
    auto it = by_height_.find(height);
    // Does not go on to the store, unlike the block reads: nothing here means only that the height
    // is not staged.
    if (it == by_height_.end()) return std::nullopt;
    return entries_[it->second].block->GetTimestamp();
}

// Takes no lock: the caller must already hold the mutex, which is not recursive, so locking again
// here would deadlock. The same holds for BytesOf.
Result<BlockStore*> StagedBlocks::Store() const {
    if (store_ == nullptr) return Error("Not find BlockStore object.");
    return store_;
}

Result<Bytes> StagedBlocks::BytesOf(size_t index, uint32_t limit) const {
    TEVRIN_ASSIGN_OR_RETURN(Bytes bytes, entries_[index].block->Serialize());
    const size_t head = core::blocks::kBlockHeadSize;
    // The head always comes whole and the limit counts body bytes only: with a limit of 100 the
    // result is at most the head size plus 100. A shorter body is returned as it is.
    if (limit != 0 && bytes.size() > head + limit) bytes.resize(head + limit);
    return bytes;
}

// Move log pages are never staged, so this read and the next go straight to the store.
Result<std::vector<core::stores::SatoshiGenesis>> StagedBlocks::GetBTCMoveLogPageData(int64_t page) {
    std::lock_guard lock(mutex_);
    TEVRIN_ASSIGN_OR_RETURN(BlockStore * store, Store());
    return store->GetBTCMoveLogPageData(page);
}

Result<int64_t> StagedBlocks::GetBTCMoveLogTotalPage() {
    std::lock_guard lock(mutex_);
    TEVRIN_ASSIGN_OR_RETURN(BlockStore * store, Store());
    return store->GetBTCMoveLogTotalPage();
}

Result<Bytes> StagedBlocks::ReadBlockBytesByHash(const Bytes32& hash, uint32_t limit) {
    std::lock_guard lock(mutex_);
    if (auto it = by_hash_.find(hash); it != by_hash_.end()) return BytesOf(it->second, limit);
    TEVRIN_ASSIGN_OR_RETURN(BlockStore * store, Store());
    return store->ReadBlockBytesByHash(hash, limit);
}

Result<std::pair<Bytes, Bytes>> StagedBlocks::ReadBlockBytesByHeight(uint64_t height, uint32_t limit) {
    std::lock_guard lock(mutex_);
    if (auto it = by_height_.find(height); it != by_height_.end()) {
        TEVRIN_ASSIGN_OR_RETURN(Bytes bytes, BytesOf(it->second, limit));
        return std::pair<Bytes, Bytes>(entries_[it->second].hash.Serialize(), std::move(bytes));
    }
    TEVRIN_ASSIGN_OR_RETURN(BlockStore * store, Store());
    return store->ReadBlockBytesByHeight(height, limit);
}

Result<std::optional<Bytes32>> StagedBlocks::ReadBlockHashByHeight(uint64_t height) {
    std::lock_guard lock(mutex_);
    if (auto it = by_height_.find(height); it != by_height_.end()) {
        return std::optional<Bytes32>(entries_[it->second].hash);
    }
    TEVRIN_ASSIGN_OR_RETURN(BlockStore * store, Store());
    return store->ReadBlockHashByHeight(height);
}

Result<Bytes> StagedBlocks::ReadBlockHeadBytesByHeight(uint64_t height) {
    std::lock_guard lock(mutex_);
    if (auto it = by_height_.find(height); it != by_height_.end()) {
        return entries_[it->second].block->SerializeHead();
    }
    TEVRIN_ASSIGN_OR_RETURN(BlockStore * store, Store());
    return store->ReadBlockHeadBytesByHeight(height);
}

Result<std::optional<DiamondSmelt>> StagedBlocks::ReadDiamond(const core::fields::Bytes6& name) {
    std::lock_guard lock(mutex_);
    // Only entries with a diamond are in this map, so a hit never returns an empty optional.
    if (auto it = diamonds_.find(name); it != diamonds_.end()) return entries_[it->second].diamond;
    TEVRIN_ASSIGN_OR_RETURN(BlockStore * store, Store());
    return store->ReadDiamond(name);
}

Result<std::optional<DiamondSmelt>> StagedBlocks::ReadDiamondByNumber(uint32_t number) {
    std::lock_guard lock(mutex_);
    if (auto it = diamond_numbers_.find(number); it != diamond_numbers_.end()) {
        return entries_[it->second].diamond;
    }
    TEVRIN_ASSIGN_OR_RETURN(BlockStore * store, Store());
    return store->ReadDiamondByNumber(number);
}

Result<std::pair<uint64_t, Bytes>> StagedBlocks::ReadTransactionBytesByHash(const Bytes32& hash) {
    std::lock_guard lock(mutex_);
    if (auto it = transactions_.find(hash); it != transactions_.end()) {
        // The pair leads to the entry and to the transaction's place in its block, whose height is
        // returned with the bytes.
        const auto& [index, position] = it->second;
        const auto& block = *entries_[index].block;
        TEVRIN_ASSIGN_OR_RETURN(Bytes bytes, block.GetTransactions()[position]->Serialize());
        return std::pair<uint64_t, Bytes>(block.GetHeight(), std::move(bytes));
    }
    TEVRIN_ASSIGN_OR_RETURN(BlockStore * store, Store());
    return store->ReadTransactionBytesByHash(hash);
}

Error StagedBlocks::SaveBTCMoveLogPageData(int64_t, const std::vector<core::stores::SatoshiGenesis>&) {
    return Error(kStagedBlocksReadOnly);
}

Error StagedBlocks::SaveBlockUniteTransactions(const core::interfaces::Block&) {
    return Error(kStagedBlocksReadOnly);
}

Error StagedBlocks::SaveDiamond(const DiamondSmelt&) { return Error(kStagedBlocksReadOnly); }

Result<bool> StagedBlocks::TransactionIsExist(const Bytes32& hash) {
    std::lock_guard lock(mutex_);
    // A staged hit settles the answer; only a miss asks the store.
    if (transactions_.count(hash) != 0) return true;
    TEVRIN_ASSIGN_OR_RETURN(BlockStore * store, Store());
    return store->TransactionIsExist(hash);
}

}  // namespace tevrin::chain::chainstatev2
