/*
 * Finds the time at which a retarget period opened and derives the next block's target from it.
 * When the next height is a multiple of the interval, the start comes from the caller's unstored
 * blocks if they have it, else from the genesis time, the cache or the block store; at other
 * heights 0 is passed on. Cached times are keyed by height alone, so entries above a rollback
 * height must be dropped.
 */
#include "mint/blockchain/prev288_block_timestamp.hpp"

#include "core/blocks/parse_block.hpp"
#include "core/sys/settings.hpp"

namespace tevrin::mint::blockchain {

using core::sys::Error;
using core::sys::Result;

Prev288BlockTimestamp::Prev288BlockTimestamp(uint64_t genesis_timestamp, StoreReader store)
    : genesis_timestamp_(genesis_timestamp), store_(std::move(store)) {}

Result<uint64_t> Prev288BlockTimestamp::ReadPrev288BlockTimestamp(uint64_t height) {
    const uint64_t interval = core::sys::RetargetInterval();
    std::lock_guard lock(mutex_);
    if (height <= interval) return genesis_timestamp_;
    // With an interval of 288, height 576 gives 288 * (575 / 288) = 288, while 577 gives 576: a
    // multiple still looks back to the period it closes.
    const uint64_t start = interval * ((height - 1) / interval);
    if (auto it = cache_.find(start); it != cache_.end()) return it->second;
    // Emptying everything costs no more than reading some heads again.
    if (cache_.size() > kCacheLimit) cache_.clear();
    // Called with mutex_ held, so the reader must not call back into this object.
    core::interfaces::BlockStore* store = store_();
    if (store == nullptr) return Error("Not find BlockStore object.");
    TEVRIN_ASSIGN_OR_RETURN(core::sys::Bytes head, store->ReadBlockHeadBytesByHeight(start));
    TEVRIN_ASSIGN_OR_RETURN(core::blocks::ParsedBlock parsed, core::blocks::ParseBlockHead(head, 0));
    const uint64_t timestamp = parsed.first->GetTimestamp();
    cache_[start] = timestamp;
    return timestamp;
}

Result<difficulty::NextTarget> Prev288BlockTimestamp::CalculateNextDiffculty(
    const core::interfaces::Block& last, const UnstoredTimestamp& unstored) {
    const uint64_t interval = core::sys::RetargetInterval();
    const uint64_t next = last.GetHeight() + 1;
    uint64_t period_start = 0;
    if (next % interval == 0) {
        // next > interval here, so the period opens at the block `interval` heights below.
        const std::optional<uint64_t> staged = unstored ? unstored(next - interval) : std::nullopt;
        if (staged) {
            period_start = *staged;
        } else {
            TEVRIN_ASSIGN_OR_RETURN(period_start, ReadPrev288BlockTimestamp(next));
        }
    }
    return difficulty::CalculateNextTarget(last.GetDifficulty(), next, period_start, last.GetTimestamp(),
                                           core::sys::TargetBlockTime(), interval);
}

void Prev288BlockTimestamp::DropAbove(uint64_t height) {
    std::lock_guard lock(mutex_);
    // The entry at `height` itself stays, since that block survives; UINT64_MAX drops nothing.
    cache_.erase(cache_.upper_bound(height), cache_.end());
}

size_t Prev288BlockTimestamp::CachedCount() const {
    std::lock_guard lock(mutex_);
    return cache_.size();
}

}  // namespace tevrin::mint::blockchain
