// The replay behind a rollback: a fresh chain in rebuild mode is filled with the blocks of the old
// block store set aside in another folder, read, parsed and committed by three tasks joined by two
// queues. Called by the engine's rollback under its insert lock; the replay chain is seen by nobody
// else until the engine takes it over.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/sys/error.hpp"
#include "mint/blockchain/block_chain.hpp"
#include "mint/blockchain/block_chain_config.hpp"

namespace tevrin::mint::blockchain {

inline constexpr size_t kReplayQueueSize = 20;          // blocks waiting between two replay tasks
inline constexpr uint64_t kReplayProgressEvery = 1000;  // blocks between two progress prints

// Replays the blocks stored in `old_folder`'s "blockstore" from height 1 up to `height` (0: all) into a
// new chain built from `base` with the rebuild mark, in base.Datadir. Fails when the old store or the
// new chain cannot be opened, or when a stored block cannot be read, parsed or committed (the message
// is printed as it happens): only a replay that went through every stored block up to the height is a
// chain to take over.
[[nodiscard]] core::sys::Result<std::unique_ptr<BlockChain>> UpdateDatabaseReturnBlockChain(
    const BlockChainConfig& base, const std::string& old_folder, uint64_t height);

}  // namespace tevrin::mint::blockchain
