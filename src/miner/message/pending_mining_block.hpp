// MsgPendingMiningBlockStuff: the work for one block that the worker server sends to its workers (type
// 3): head and meta, the coinbase, and the coinbase's merkle path, so that a worker can vary the head
// nonce and the coinbase's miner nonce and recompute the root alone. Also checks a worker's solution.
// Built by the worker server's task that prepares work; a value, read-only once built.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "core/fields/bytes_n.hpp"
#include "core/interfaces/block.hpp"
#include "core/sys/bytes.hpp"
#include "core/sys/error.hpp"
#include "core/transactions/transaction_0_coinbase.hpp"

namespace tevrin::miner::message {

inline constexpr uint32_t kMrklBranchCountSize = 2;  // bytes of the branch count

struct BothNonceResult;

struct MsgPendingMiningBlockStuff {
    // A block copy made for mining. Built from a block it holds every transaction; parsed, none (the
    // coinbase alone is on the wire).
    core::interfaces::BlockPtr BlockHeadMeta;
    std::shared_ptr<core::transactions::Transaction_0_Coinbase> CoinbaseTx;
    // Siblings along the coinbase's merkle path, from the leaves upwards.
    std::vector<core::fields::Bytes32> MrklRelatedTreeListForCoinbaseTxModify;

    // Head and meta, the coinbase, the 2-byte branch count and the branch.
    [[nodiscard]] core::sys::Result<core::sys::Bytes> Serialize() const;
    // Fails with the head's or the transaction's error, "tx must be Transaction_0_Coinbase", or
    // "buf len error" when the count or the branch does not fit in what remains.
    [[nodiscard]] core::sys::Result<uint32_t> Parse(core::sys::ByteView buf, uint32_t seek);
    uint32_t Size() const;

    // The block as a worker solved it: the head nonce (4 bytes, big-endian) and the coinbase's miner
    // nonce put into copies, the root recomputed along the branch, the hash computed afresh. With
    // `make_new_work`, also the work made of that copy.
    BothNonceResult CalculateBlockHashByBothNonce(bool make_new_work, const core::fields::Bytes4& head_nonce,
                                                  const core::fields::Bytes32& coinbase_nonce) const;
};

// The outcome of checking a solution: the block hash, and the new work when it was asked for.
struct BothNonceResult {
    std::optional<MsgPendingMiningBlockStuff> work;
    core::fields::Bytes32 hash;
};

// The work for a block: a mining copy, its coinbase and the coinbase's branch. Fails with
// "Block Transactions len error" or "Block Transaction_0_Coinbase error".
[[nodiscard]] core::sys::Result<MsgPendingMiningBlockStuff> CreatePendingMiningBlockStuffByBlock(
    const core::interfaces::Block& block);

}  // namespace tevrin::miner::message
