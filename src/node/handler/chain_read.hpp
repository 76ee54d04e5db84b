// Reads of this node's own chain that the message handlers share: the latest block and what the block
// store holds at a height. Any thread; they go through the engine's current state.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>

#include "core/fields/bytes_n.hpp"
#include "core/interfaces/block_chain.hpp"
#include "core/sys/bytes.hpp"
#include "core/sys/error.hpp"

namespace tevrin::node::handler {

// The latest block, head and meta only.
[[nodiscard]] core::sys::Result<core::interfaces::BlockPtr> ReadLatestBlock(
    core::interfaces::BlockChain& chain);
// The stored hash of a height; nothing when none is stored.
[[nodiscard]] core::sys::Result<std::optional<core::fields::Bytes32>> ReadStoredHash(
    core::interfaces::BlockChain& chain, uint64_t height);
// The stored block of a height, whole; empty when none is stored.
[[nodiscard]] core::sys::Result<core::sys::Bytes> ReadStoredBlock(core::interfaces::BlockChain& chain,
                                                                  uint64_t height);

}  // namespace tevrin::node::handler
