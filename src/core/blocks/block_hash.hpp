// The block hash: the vexlo hash of a block's 89-byte head and meta at its height. Pure functions, any
// thread; Block_v1 caches the result, the engine and the miners call them directly.
#pragma once

#include "core/fields/bytes_n.hpp"
#include "core/interfaces/block.hpp"
#include "core/sys/bytes.hpp"

namespace tevrin::core::blocks {

// Head followed by meta, 89 bytes.
sys::Bytes CalculateBlockHashBaseStuff(const interfaces::Block& block);

fields::Bytes32 CalculateBlockHash(const interfaces::Block& block);

}  // namespace tevrin::core::blocks
