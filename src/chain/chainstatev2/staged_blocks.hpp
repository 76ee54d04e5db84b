// The blocks a root chain state has staged for its next write, in front of its block store: a block
// store whose reads find a staged block, transaction or diamond first and then what is stored. The
// temporary layers over the root read through it, so that a block applied after others of the same
// commit finds them as if each had been committed alone (their transactions exist, their diamonds are
// mined). It never writes: the root's commit writes the staged blocks to the block store itself.
// Changed by the engine's thread (under its insert lock); its mutex makes reads from elsewhere safe.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/fields/bytes_n.hpp"
#include "core/interfaces/block.hpp"
#include "core/interfaces/block_store.hpp"
#include "core/stores/diamond_smelt.hpp"
#include "core/stores/satoshi_genesis.hpp"

namespace tevrin::chain::chainstatev2 {

class StagedBlocks final : public core::interfaces::BlockStore {
  public:
    struct Entry {
        core::interfaces::BlockPtr block;
        core::fields::Bytes32 hash;                         // as stored: computed afresh
        std::optional<core::stores::DiamondSmelt> diamond;  // created by the block, as stored
    };

    // The store behind the staged blocks (none until the root has one).
    void SetStore(core::interfaces::BlockStore* store);
    void Add(Entry entry);
    void Clear();
    std::vector<Entry> Entries() const;
    size_t Count() const;
    // The timestamp of the staged block at the height; nothing when none is staged there.
    std::optional<uint64_t> TimestampAt(uint64_t height) const;

    // ---- BlockStore: staged first, then stored

    void Close() override {}
    [[nodiscard]] core::sys::Result<std::vector<core::stores::SatoshiGenesis>> GetBTCMoveLogPageData(
        int64_t page) override;
    [[nodiscard]] core::sys::Result<int64_t> GetBTCMoveLogTotalPage() override;
    [[nodiscard]] core::sys::Result<core::sys::Bytes> ReadBlockBytesByHash(const core::fields::Bytes32& hash,
                                                                           uint32_t limit) override;
    [[nodiscard]] core::sys::Result<std::pair<core::sys::Bytes, core::sys::Bytes>> ReadBlockBytesByHeight(
        uint64_t height, uint32_t limit) override;
    [[nodiscard]] core::sys::Result<std::optional<core::fields::Bytes32>> ReadBlockHashByHeight(
        uint64_t height) override;
    [[nodiscard]] core::sys::Result<core::sys::Bytes> ReadBlockHeadBytesByHeight(uint64_t height) override;
    [[nodiscard]] core::sys::Result<std::optional<core::stores::DiamondSmelt>> ReadDiamond(
        const core::fields::Bytes6& name) override;
    [[nodiscard]] core::sys::Result<std::optional<core::stores::DiamondSmelt>> ReadDiamondByNumber(
        uint32_t number) override;
    [[nodiscard]] core::sys::Result<std::pair<uint64_t, core::sys::Bytes>> ReadTransactionBytesByHash(
        const core::fields::Bytes32& hash) override;
    // The writes fail: staged blocks reach the store through the root's commit only.
    [[nodiscard]] core::sys::Error SaveBTCMoveLogPageData(
        int64_t page, const std::vector<core::stores::SatoshiGenesis>& entries) override;
    [[nodiscard]] core::sys::Error SaveBlockUniteTransactions(const core::interfaces::Block& block) override;
    [[nodiscard]] core::sys::Error SaveDiamond(const core::stores::DiamondSmelt& diamond) override;
    [[nodiscard]] core::sys::Result<bool> TransactionIsExist(const core::fields::Bytes32& hash) override;

  private:
    // The store, or the error of a read without one.
    [[nodiscard]] core::sys::Result<core::interfaces::BlockStore*> Store() const;
    // The block the staged entry `index` holds, at most `limit` body bytes of it (0: all), as stored.
    [[nodiscard]] core::sys::Result<core::sys::Bytes> BytesOf(size_t index, uint32_t limit) const;

    mutable std::mutex mutex_;  // guards every field below
    core::interfaces::BlockStore* store_ = nullptr;
    std::vector<Entry> entries_;  // in chain order
    std::map<uint64_t, size_t> by_height_;
    std::unordered_map<core::fields::Bytes32, size_t> by_hash_;
    std::unordered_map<core::fields::Bytes32, std::pair<size_t, size_t>> transactions_;  // entry, index
    std::map<core::fields::Bytes6, size_t> diamonds_;
    std::map<uint32_t, size_t> diamond_numbers_;
};

// What the writes of StagedBlocks give.
inline constexpr const char* kStagedBlocksReadOnly =
    "staged blocks are written by the chain state's commit only.";

}  // namespace tevrin::chain::chainstatev2
