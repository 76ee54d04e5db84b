// FakeBlockStore: the block store in memory for unit tests: whole blocks by hash and height as bytes,
// non-coinbase transactions by hash with their block height, mined diamonds by name and number, and the
// bitcoin-move log pages. Attach it to a root MemChainState with SetBlockStore. Built by tests; guarded
// by one mutex, so the engine's writer and readers on other threads may share it.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "core/fields/bytes_n.hpp"
#include "core/interfaces/block_store.hpp"
#include "core/stores/diamond_smelt.hpp"
#include "core/stores/satoshi_genesis.hpp"
#include "core/sys/bytes.hpp"
#include "core/sys/error.hpp"

namespace tevrin::testing {

class FakeBlockStore : public core::interfaces::BlockStore {
  public:
    static constexpr uint32_t kBlockHeadSize = 79;  // bytes

    // ---- Test controls

    // Stores a block's wire form (head first) under its hash and height, without a Block object.
    void PutBlockBytes(uint64_t height, const core::fields::Bytes32& hash, core::sys::Bytes block);
    // Stores a transaction's wire form and the height of its block.
    void PutTransactionBytes(const core::fields::Bytes32& hash, uint64_t height, core::sys::Bytes trs);
    // Number of SaveBlockUniteTransactions calls that succeeded.
    size_t SavedBlockCount() const;

    // ---- BlockStore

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
    [[nodiscard]] core::sys::Error SaveBTCMoveLogPageData(
        int64_t page, const std::vector<core::stores::SatoshiGenesis>& entries) override;
    // Stores the block's wire form under its hash and height and every transaction after the coinbase
    // under its hash; "not find coinbase trs." for a block without transactions.
    [[nodiscard]] core::sys::Error SaveBlockUniteTransactions(const core::interfaces::Block& block) override;
    [[nodiscard]] core::sys::Error SaveDiamond(const core::stores::DiamondSmelt& diamond) override;
    [[nodiscard]] core::sys::Result<bool> TransactionIsExist(const core::fields::Bytes32& hash) override;

  private:
    core::sys::Bytes BlockBytesLocked(const core::fields::Bytes32& hash, uint32_t limit) const;
    core::sys::Result<std::optional<core::stores::DiamondSmelt>> DiamondLocked(
        const core::fields::Bytes6& name) const;

    mutable std::mutex mu_;  // guards everything below
    std::map<core::fields::Bytes32, core::sys::Bytes> blocks_;
    std::map<uint64_t, core::fields::Bytes32> heights_;
    std::map<core::fields::Bytes32, std::pair<uint64_t, core::sys::Bytes>> transactions_;
    std::map<core::fields::Bytes6, core::sys::Bytes> diamonds_;  // serialised DiamondSmelt
    std::map<uint32_t, core::fields::Bytes6> diamond_numbers_;
    std::map<int64_t, core::sys::Bytes> move_pages_;
    int64_t move_page_count_ = 0;
    size_t saved_blocks_ = 0;
};

}  // namespace tevrin::testing
