// The interface of the block store: stored blocks, transaction locations, mined diamonds and the
// bitcoin-move log pages. Implementations are thread-safe: the engine writes under its insert lock while
// peers and the HTTP services read.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "core/fields/bytes_n.hpp"
#include "core/interfaces/block.hpp"
#include "core/interfaces/records.hpp"
#include "core/sys/bytes.hpp"
#include "core/sys/error.hpp"

namespace tevrin::core::interfaces {

// A block to commit and the diamond it created, if any.
struct BlockToCommit {
    const Block* block = nullptr;
    const stores::DiamondSmelt* diamond = nullptr;
};

class BlockStore {
public:
    virtual ~BlockStore() = default;

    [[nodiscard]] virtual sys::Error CancelUniteTransactions(const Block&) { return sys::Error("never called"); }
    virtual void Close() = 0;
    // Stores a block and, when given, the diamond it created, as one commit: after a failure or a crash
    // either all of it can be read or none of it. The chain state commits each block through this,
    // before it writes its own records for the block. This default is two separate saves; a store that
    // can commit atomically overrides it.
    [[nodiscard]] virtual sys::Error CommitBlock(const Block& block, const stores::DiamondSmelt* diamond) {
        if (diamond) TEVRIN_TRY(SaveDiamond(*diamond));
        return SaveBlockUniteTransactions(block);
    }
    // Stores the blocks, in order, with their diamonds, as one commit: after a failure or a crash the
    // blocks that can be read are a first part of them (a store that commits atomically gives all or
    // none). This default commits them one after the other; a store that can do better overrides it.
    [[nodiscard]] virtual sys::Error CommitBlocks(std::span<const BlockToCommit> blocks) {
        for (const BlockToCommit& one : blocks) TEVRIN_TRY(CommitBlock(*one.block, one.diamond));
        return sys::Error();
    }
    [[nodiscard]] virtual sys::Error DeleteTransactionByHash(const fields::Bytes32&) { return sys::Error("never called"); }
    // One stored page of the bitcoin-move log (empty when none).
    [[nodiscard]] virtual sys::Result<std::vector<stores::SatoshiGenesis>> GetBTCMoveLogPageData(int64_t page) = 0;
    [[nodiscard]] virtual sys::Result<int64_t> GetBTCMoveLogTotalPage() = 0;
    // A stored block, at most `limit` bytes of it (0: all); empty when not stored.
    [[nodiscard]] virtual sys::Result<sys::Bytes> ReadBlockBytesByHash(const fields::Bytes32& hash, uint32_t limit) = 0;
    // Hash and stored block at a height; both empty when not stored.
    [[nodiscard]] virtual sys::Result<std::pair<sys::Bytes, sys::Bytes>> ReadBlockBytesByHeight(uint64_t height,
                                                                                              uint32_t limit) = 0;
    // Block hash at a height; nothing when not stored.
    [[nodiscard]] virtual sys::Result<std::optional<fields::Bytes32>> ReadBlockHashByHeight(uint64_t height) = 0;
    [[nodiscard]] virtual sys::Result<sys::Bytes> ReadBlockHeadBytesByHash(const fields::Bytes32&) {
        return sys::Error("never called");
    }
    // The block head (and meta) at a height; empty when not stored.
    [[nodiscard]] virtual sys::Result<sys::Bytes> ReadBlockHeadBytesByHeight(uint64_t height) = 0;
    [[nodiscard]] virtual sys::Result<std::optional<stores::DiamondSmelt>> ReadDiamond(const fields::Bytes6& name) = 0;
    [[nodiscard]] virtual sys::Result<std::optional<stores::DiamondSmelt>> ReadDiamondByNumber(uint32_t number) = 0;
    // A stored transaction and the height of its block; empty bytes when not stored.
    [[nodiscard]] virtual sys::Result<std::pair<uint64_t, sys::Bytes>> ReadTransactionBytesByHash(
        const fields::Bytes32& hash) = 0;
    [[nodiscard]] virtual sys::Error SaveBTCMoveLogPageData(int64_t page,
                                                            const std::vector<stores::SatoshiGenesis>& entries) = 0;
    // Stores a block and indexes its transactions.
    [[nodiscard]] virtual sys::Error SaveBlockUniteTransactions(const Block& block) = 0;
    [[nodiscard]] virtual sys::Error SaveDiamond(const stores::DiamondSmelt& diamond) = 0;
    [[nodiscard]] virtual sys::Result<bool> TransactionIsExist(const fields::Bytes32& hash) = 0;
};

}  // namespace tevrin::core::interfaces
