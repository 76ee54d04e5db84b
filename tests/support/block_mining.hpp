// Mining for tests and benchmarks: the nonce search over a block's head and meta against a target,
// with the found nonce written into the block. Header-only (the benchmarks use it without the test
// support library); any thread, one block per call.
#pragma once

#include <atomic>
#include <cstdint>
#include <limits>
#include <span>

#include "core/blocks/block_hash.hpp"
#include "core/fields/bytes_n.hpp"
#include "core/interfaces/block.hpp"
#include "vexlo/vexlo.hpp"

namespace tevrin::testing {

// Sets the first nonce whose block hash is below `target` and refreshes the hash; false when none is.
inline bool MineBlock(core::interfaces::Block& block, const core::fields::Bytes32& target) {
    const core::sys::Bytes stuff = core::blocks::CalculateBlockHashBaseStuff(block);
    if (stuff.size() != vexlo::kBlockStuffSize) return false;
    const std::atomic<uint8_t> stop{0};
    const vexlo::NonceSearchResult found = vexlo::MinerNonceHashVEXLO(
        block.GetHeight(), false, stop, 0, std::numeric_limits<uint32_t>::max(), target.bytes,
        std::span<const uint8_t, vexlo::kBlockStuffSize>(stuff.data(), vexlo::kBlockStuffSize));
    if (!found.success) return false;
    // The search writes the nonce into the head's bytes; the field reads them big-endian.
    const uint32_t nonce = uint32_t{found.nonce[0]} << 24 | uint32_t{found.nonce[1]} << 16 |
                           uint32_t{found.nonce[2]} << 8 | uint32_t{found.nonce[3]};
    block.SetNonce(nonce);
    return block.HashFresh() <= target;
}

}  // namespace tevrin::testing
