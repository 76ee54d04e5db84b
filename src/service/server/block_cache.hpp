// The parsed blocks that the HTTP interfaces read by height, through a small cache: a client walking the
// same few recent blocks does not make the store read and parse them again. A cached block is served
// only while the chain still holds it at that height (its hash is compared with the store's), so replies
// after a fork never show a replaced block. One process-wide cache serves both interfaces; tests build
// their own. Thread-safe: one mutex is held for a whole load, so two misses of one height read it once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

#include "core/fields/bytes_n.hpp"
#include "core/interfaces/block.hpp"
#include "core/interfaces/chain_state.hpp"
#include "core/sys/error.hpp"

namespace tevrin::service::server {

class BlockCache {
  public:
    static constexpr size_t kCapacity = 4;  // blocks

    // The block at `height`, parsed with all its transactions. Fails with "block is not find." when the
    // height is above the tip, with "block store is not set." when the state has none, and with the
    // errors of reading the tip, the block hash or the block, or of parsing it. Nothing is cached then.
    [[nodiscard]] core::sys::Result<core::interfaces::BlockPtr> Load(core::interfaces::ChainState& state,
                                                                     uint64_t height);

    // Heights held, oldest entry first.
    std::vector<uint64_t> Heights() const;

  private:
    struct Entry {
        core::interfaces::BlockPtr block;
        core::fields::Bytes32 hash;  // as the store gave it
    };

    mutable std::mutex mu_;  // guards entries_
    std::deque<Entry> entries_;
};

// Load through the process-wide cache.
[[nodiscard]] core::sys::Result<core::interfaces::BlockPtr> LoadBlockWithCache(
    core::interfaces::ChainState& state, uint64_t height);

}  // namespace tevrin::service::server
