/*
 * Joins a block's serialised head and meta and hashes them together with the height, which is
 * passed to the hash as an argument of its own.
 */
#include "core/blocks/block_hash.hpp"

#include <span>

#include "core/sys/output.hpp"
#include "vexlo/vexlo.hpp"

namespace tevrin::core::blocks {

sys::Bytes CalculateBlockHashBaseStuff(const interfaces::Block& block) {
    // Head and meta are fixed-width fields and cannot fail to serialise.
    auto head = block.SerializeHead();
    auto meta = block.SerializeMeta();
    if (!head.ok() || !meta.ok()) sys::Fatal("block head and meta must serialise");
    sys::Bytes stuff = std::move(*head);
    // The order is part of the hash input: head first, then meta.
    stuff.insert(stuff.end(), meta->begin(), meta->end());
    return stuff;
}

fields::Bytes32 CalculateBlockHash(const interfaces::Block& block) {
    const sys::Bytes stuff = CalculateBlockHashBaseStuff(block);
    // The fixed-size span below requires exactly this length; any other would be undefined
    // behaviour.
    if (stuff.size() != vexlo::kBlockStuffSize) sys::Fatal("block head and meta must be 89 bytes");
    const vexlo::Hash32 hash = vexlo::CalculateBlockHash(
        block.GetHeight(), std::span<const uint8_t, vexlo::kBlockStuffSize>(stuff.data(), stuff.size()));
    return fields::Bytes32(hash);
}

}  // namespace tevrin::core::blocks
