// The genesis block (height 0), built from this network's constants on first use and kept for the life
// of the process. Any thread: the first callers wait while it is built and its hash checked.
#pragma once

#include <memory>

#include "core/blocks/block_v1.hpp"
#include "core/interfaces/block.hpp"

namespace tevrin::core::genesis {

// The same block on every call. A hash that differs from kGenesisBlockHash stops the program (a broken
// build, not a run-time condition).
interfaces::BlockPtr GetGenesisBlock();

// A fresh genesis block built from the constants, its merkle root set and its hash not yet checked.
std::shared_ptr<blocks::Block_v1> BuildGenesisBlock();

}  // namespace tevrin::core::genesis
