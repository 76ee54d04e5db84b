// Reading blocks by their version byte, whole or in part, and the empty block that builders start
// from. Pure functions, any thread; the store, the engine, the peers' handlers and the services call them.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>

#include "core/blocks/block_v1.hpp"
#include "core/interfaces/block.hpp"

namespace tevrin::core::blocks {

using ParsedBlock = std::pair<interfaces::BlockPtr, uint32_t>;  // the block and the position behind it

// The whole block at `seek`. Fails with "buf too short", "Cannot find Block type of <version>" or the
// error of the parse.
[[nodiscard]] sys::Result<ParsedBlock> ParseBlock(sys::ByteView buf, uint32_t seek);
// Head only; an unknown version also prints "Block not Find. Version: <version>".
[[nodiscard]] sys::Result<ParsedBlock> ParseBlockHead(sys::ByteView buf, uint32_t seek);
// Head and meta; "buf is too short" when no byte is at seek; an unknown version prints as above.
[[nodiscard]] sys::Result<ParsedBlock> ParseExcludeTransactions(sys::ByteView buf, uint32_t seek);

// A block dated `now` (Unix seconds) with zero hashes and counts; on top of `previous` when given (its
// hash, its height + 1 and its difficulty).
std::shared_ptr<Block_v1> NewEmptyBlock_v1(const interfaces::Block* previous, uint64_t now);

}  // namespace tevrin::core::blocks
