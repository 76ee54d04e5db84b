// The retarget rule: the target of the next block from the last block's compact form and the time the
// last period took, and the target a block must meet at its height. Pure functions (timestamps come in
// as arguments); called by the engine when it inserts or builds a block and by the miners.
#pragma once

#include <gmpxx.h>

#include <cstdint>

#include "core/interfaces/block.hpp"
#include "core/sys/bytes.hpp"
#include "mint/difficulty/compact.hpp"

namespace tevrin::mint::difficulty {

struct NextTarget {
    Target target;  // the 32-byte target
    mpz_class big;  // the same target as a big integer
    uint32_t compact = 0;
};

// The target of the block at `height` after a block of compact form `last_compact`. `period_start` is
// the timestamp opening the period (needed only when `height` is a multiple of `interval`), `last` the
// last block's timestamp, both Unix seconds; `target_time` seconds per block, `interval` blocks per period.
NextTarget CalculateNextTarget(uint32_t last_compact, uint64_t height, uint64_t period_start, uint64_t last,
                               uint64_t target_time, uint64_t interval);

// The 32-byte target of a compact form at a height: first generation below DifficultyV2SwitchHeight,
// second with fill 0 otherwise.
Target Uint32ToHash(uint64_t height, uint32_t compact);

// Whether the hash, read big-endian, is at most the target of the block's own difficulty at its height.
// Stops the program when the hash is not 32 bytes long (a caller's fault).
bool CheckHashDifficultySatisfyByBlock(core::sys::ByteView hash, const core::interfaces::Block& block);

}  // namespace tevrin::mint::difficulty
