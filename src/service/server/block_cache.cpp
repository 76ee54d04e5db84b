/*
 * Serves parsed blocks by height from a short queue. A load first looks for an entry of that
 * height and compares its hash with the store's; a match is returned at once, while a mismatch
 * drops the entry and falls through to a fresh read, which is appended at the back. The free
 * function runs the same path on one static instance.
 */
#include "service/server/block_cache.hpp"

#include "core/blocks/parse_block.hpp"
#include "core/interfaces/block_store.hpp"

namespace tevrin::service::server {

using core::sys::Error;
using core::sys::Result;

Result<core::interfaces::BlockPtr> BlockCache::Load(core::interfaces::ChainState& state, uint64_t height) {
    std::lock_guard<std::mutex> lock(mu_);
    core::interfaces::BlockStore* store = state.BlockStore();
    if (store == nullptr) return Error("block store is not set.");

    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
        if (it->block->GetHeight() != height) continue;
        TEVRIN_ASSIGN_OR_RETURN(const std::optional<core::fields::Bytes32> current,
                                store->ReadBlockHashByHeight(height));
        if (current && *current == it->hash) return it->block;
        // Erasing invalidates the iterator, so the loop has to end here.
        entries_.erase(it);  // replaced (a fork) or gone (a rollback): read again below
        break;
    }

    TEVRIN_ASSIGN_OR_RETURN(const core::interfaces::BlockPtr tip, state.ReadLastestBlockHeadAndMeta());
    if (tip->GetHeight() < height) return Error("block is not find.");
    TEVRIN_ASSIGN_OR_RETURN(auto stored, store->ReadBlockBytesByHeight(height, 0));
    TEVRIN_ASSIGN_OR_RETURN(const core::blocks::ParsedBlock parsed,
                            core::blocks::ParseBlock(stored.second, 0));

    entries_.push_back(Entry{parsed.first, core::fields::Bytes32(core::sys::ByteView(stored.first))});
    // Eviction goes by age of insertion, since a hit does not move its entry. Loading heights 1 to
    // 5 leaves 2 to 5, however often 1 was served.
    if (entries_.size() > kCapacity) entries_.pop_front();
    return parsed.first;
}

std::vector<uint64_t> BlockCache::Heights() const {
    std::lock_guard<std::mutex> lock(mu_);
    std::vector<uint64_t> out;
    for (const Entry& e : entries_) out.push_back(e.block->GetHeight());
    return out;
}

Result<core::interfaces::BlockPtr> LoadBlockWithCache(core::interfaces::ChainState& state, uint64_t height) {
    static BlockCache cache;
    return cache.Load(state, height);
}

}  // namespace tevrin::service::server
