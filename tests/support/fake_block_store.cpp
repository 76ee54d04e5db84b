/*
 * Keeps blocks, transactions, diamonds and move-log pages as serialised bytes in maps, so a read
 * hands back stored bytes or parses them afresh. Blocks live under their hash and a height only
 * points to a hash, just as a diamond number points to a name, so such reads take two lookups
 * under one lock. The public methods take mu_ and the Locked helpers rely on it being held,
 * because the mutex is not recursive. A key that is not found gives an empty value, not an error,
 * except for a move-log page beyond the highest one saved.
 */
#include "support/fake_block_store.hpp"

#include <algorithm>

namespace tevrin::testing {

using core::sys::Bytes;
using core::sys::Error;
using core::sys::Result;
namespace stores = core::stores;

// A second block put at the same height takes that height over, while the earlier one stays
// readable by its hash. The saved-block count does not move.
void FakeBlockStore::PutBlockBytes(uint64_t height, const core::fields::Bytes32& hash, Bytes block) {
    std::lock_guard lock(mu_);
    blocks_[hash] = std::move(block);
    heights_[height] = hash;
}

void FakeBlockStore::PutTransactionBytes(const core::fields::Bytes32& hash, uint64_t height, Bytes trs) {
    std::lock_guard lock(mu_);
    transactions_[hash] = {height, std::move(trs)};
}

size_t FakeBlockStore::SavedBlockCount() const {
    std::lock_guard lock(mu_);
    return saved_blocks_;
}

Error FakeBlockStore::SaveBlockUniteTransactions(const core::interfaces::Block& block) {
    const auto& trs = block.GetTransactions();
    if (trs.empty()) return Error("not find coinbase trs.");
    // Serialising comes before the lock and the first write, so a failure here or in the loop
    // leaves the maps and the count untouched.
    TEVRIN_ASSIGN_OR_RETURN(Bytes bytes, block.Serialize());
    std::vector<std::pair<core::fields::Bytes32, Bytes>> indexed;
    // Index 0 is the coinbase and gets no entry, so a block of three transactions indexes two.
    for (size_t i = 1; i < trs.size(); ++i) {
        TEVRIN_ASSIGN_OR_RETURN(Bytes one, trs[i]->Serialize());
        indexed.emplace_back(trs[i]->Hash(), std::move(one));
    }
    const core::fields::Bytes32 hash = block.Hash();
    std::lock_guard lock(mu_);
    blocks_[hash] = std::move(bytes);
    heights_[block.GetHeight()] = hash;
    for (auto& [h, one] : indexed) transactions_[h] = {block.GetHeight(), std::move(one)};
    ++saved_blocks_;
    return {};
}

// The caller holds mu_. An unknown hash gives empty bytes, and a limit of 0 means the whole block.
Bytes FakeBlockStore::BlockBytesLocked(const core::fields::Bytes32& hash, uint32_t limit) const {
    auto it = blocks_.find(hash);
    if (it == blocks_.end()) return {};
    const Bytes& all = it->second;
    if (limit == 0) return all;
    // The limit counts body bytes, behind the head.
    const size_t end = std::min<size_t>(all.size(), size_t{kBlockHeadSize} + limit);
    // With 200 bytes stored, a limit of 10 ends at 79 + 10 = 89, and a limit of 500 is capped at
    // 200.
    return Bytes(all.begin(), all.begin() + end);
}

Result<Bytes> FakeBlockStore::ReadBlockBytesByHash(const core::fields::Bytes32& hash, uint32_t limit) {
    std::lock_guard lock(mu_);
    return BlockBytesLocked(hash, limit);
}

Result<std::pair<Bytes, Bytes>> FakeBlockStore::ReadBlockBytesByHeight(uint64_t height, uint32_t limit) {
    std::lock_guard lock(mu_);
    auto it = heights_.find(height);
    if (it == heights_.end()) return std::pair<Bytes, Bytes>();
    // Both writers fill blocks_ and heights_ together and nothing erases, so a hash found by
    // height has its block entry.
    return std::pair(it->second.Serialize(), BlockBytesLocked(it->second, limit));
}

Result<std::optional<core::fields::Bytes32>> FakeBlockStore::ReadBlockHashByHeight(uint64_t height) {
    std::lock_guard lock(mu_);
    auto it = heights_.find(height);
    if (it == heights_.end()) return std::optional<core::fields::Bytes32>();
    return std::optional(it->second);
}

Result<Bytes> FakeBlockStore::ReadBlockHeadBytesByHeight(uint64_t height) {
    std::lock_guard lock(mu_);
    auto it = heights_.find(height);
    if (it == heights_.end()) return Bytes();
    // Reads the whole block and cuts it, since a non-zero limit would add body bytes to the head.
    // A block shorter than the head comes back as it is.
    Bytes all = BlockBytesLocked(it->second, 0);
    if (all.size() > kBlockHeadSize) all.resize(kBlockHeadSize);
    return all;
}

Result<std::pair<uint64_t, Bytes>> FakeBlockStore::ReadTransactionBytesByHash(
    const core::fields::Bytes32& hash) {
    std::lock_guard lock(mu_);
    auto it = transactions_.find(hash);
    // Not found reads as height 0 with empty bytes; a transaction may also be stored at height 0,
    // so the height alone does not tell the two apart.
    if (it == transactions_.end()) return std::pair<uint64_t, Bytes>();
    return it->second;
}

Result<bool> FakeBlockStore::TransactionIsExist(const core::fields::Bytes32& hash) {
    std::lock_guard lock(mu_);
    return transactions_.count(hash) > 0;
}

Error FakeBlockStore::SaveDiamond(const stores::DiamondSmelt& diamond) {
    TEVRIN_ASSIGN_OR_RETURN(Bytes bytes, diamond.Serialize());
    std::lock_guard lock(mu_);
    diamonds_[diamond.Diamond] = std::move(bytes);
    diamond_numbers_[diamond.Number.value] = diamond.Diamond;
    return {};
}

Result<std::optional<stores::DiamondSmelt>> FakeBlockStore::DiamondLocked(
    const core::fields::Bytes6& name) const {
    auto it = diamonds_.find(name);
    if (it == diamonds_.end()) return std::optional<stores::DiamondSmelt>();
    stores::DiamondSmelt d;
    // Bytes that do not parse come back as an error, which keeps them distinct from the empty
    // optional of an unknown name.
    TEVRIN_ASSIGN_OR_RETURN(uint32_t end, d.Parse(it->second, 0));
    (void)end;
    return std::optional(std::move(d));
}

Result<std::optional<stores::DiamondSmelt>> FakeBlockStore::ReadDiamond(const core::fields::Bytes6& name) {
    std::lock_guard lock(mu_);
    return DiamondLocked(name);
}

Result<std::optional<stores::DiamondSmelt>> FakeBlockStore::ReadDiamondByNumber(uint32_t number) {
    std::lock_guard lock(mu_);
    auto it = diamond_numbers_.find(number);
    if (it == diamond_numbers_.end()) return std::optional<stores::DiamondSmelt>();
    return DiamondLocked(it->second);
}

Result<int64_t> FakeBlockStore::GetBTCMoveLogTotalPage() {
    std::lock_guard lock(mu_);
    return move_page_count_;
}

Result<std::vector<stores::SatoshiGenesis>> FakeBlockStore::GetBTCMoveLogPageData(int64_t page) {
    std::lock_guard lock(mu_);
    // After saving page 3 alone, page 4 is an error, while page 2 is a gap and gives an empty
    // list.
    if (page > move_page_count_) return Error("overflow data page");
    auto it = move_pages_.find(page);
    if (it == move_pages_.end()) return std::vector<stores::SatoshiGenesis>();
    return stores::SatoshiGenesisPageParse(it->second, 0);
}

Error FakeBlockStore::SaveBTCMoveLogPageData(int64_t page,
                                             const std::vector<stores::SatoshiGenesis>& entries) {
    std::lock_guard lock(mu_);
    // Holds the highest page number saved, not the number of pages: saving page 5 and then page 2
    // leaves it at 5.
    move_page_count_ = std::max(move_page_count_, page);
    move_pages_[page] = stores::SatoshiGenesisPageSerialize(entries);
    return {};
}

}  // namespace tevrin::testing
