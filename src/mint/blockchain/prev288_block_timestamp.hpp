// The timestamps that open retarget periods, read from the stored block heads and cached, and the
// next block's target computed from them. Owned by the block chain engine, which hands in a way to
// reach its current block store; called from the engine's insert (under its insert lock), from block
// creation and from the HTTP figures, so the cache has its own mutex.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>

#include "core/interfaces/block.hpp"
#include "core/interfaces/block_store.hpp"
#include "core/sys/error.hpp"
#include "mint/difficulty/next_target.hpp"

namespace tevrin::mint::blockchain {

class Prev288BlockTimestamp {
  public:
    // Gives the engine's current block store (it changes with a rollback); null when there is none.
    using StoreReader = std::function<core::interfaces::BlockStore*()>;

    static constexpr size_t kCacheLimit = 200;  // entries kept before the cache is emptied

    Prev288BlockTimestamp(uint64_t genesis_timestamp, StoreReader store);

    // The timestamp (Unix seconds) of the block opening the period of `height`: the genesis block's up
    // to the first retarget interval, else that of the block at the last multiple of the interval
    // below `height`. Fails with the block store's read error or the head's parse error.
    [[nodiscard]] core::sys::Result<uint64_t> ReadPrev288BlockTimestamp(uint64_t height);

    // The timestamp of a block not stored yet (one staged for the commit in progress); nothing for a
    // height that is not such a block.
    using UnstoredTimestamp = std::function<std::optional<uint64_t>(uint64_t height)>;

    // The target of the block after `last`, with the process-wide retarget settings. A period start
    // that `unstored` knows is taken from it and not cached.
    [[nodiscard]] core::sys::Result<difficulty::NextTarget> CalculateNextDiffculty(
        const core::interfaces::Block& last, const UnstoredTimestamp& unstored = nullptr);

    // Forgets the periods opened by blocks above `height`: the chain was rolled back to it, and the
    // blocks there will be replaced.
    void DropAbove(uint64_t height);

    size_t CachedCount() const;

  private:
    const uint64_t genesis_timestamp_;
    const StoreReader store_;

    mutable std::mutex mutex_;            // guards cache_; held across the read of a missing entry
    std::map<uint64_t, uint64_t> cache_;  // period-start height -> timestamp
};

}  // namespace tevrin::mint::blockchain
