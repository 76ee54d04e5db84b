// The block store: every accepted block in the block files, the block hash of every height, the
// location of every non-coinbase transaction, the mined diamonds and the pages of the bitcoin-move log,
// in one key-value store in the folder "blockstore" with the block files in its "blockdata".
// Built by the block chain engine and attached to the root chain state, which commits each block here;
// read from any thread (peer handlers, the HTTP services). Writes come only from the engine's commit
// (under its insert lock) and from the bitcoin-move log download. Close may race with readers: they get
// an error, never a dangling handle. A failed write of the database or the block files is final: every
// later write fails (see WriteFailure).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "chain/biglogdb/big_log_db.hpp"
#include "chain/statedomaindb/database.hpp"
#include "chain/statedomaindb/state_domain_db.hpp"
#include "core/interfaces/block_store.hpp"
#include "core/sys/config.hpp"

namespace tevrin::chain::blockstorev2 {

inline constexpr int64_t kBlockPartFileMaxSize = 104857600;  // bytes (100 MiB) of one part file
inline constexpr int kBlockHeadSize = 79;                    // bytes
inline constexpr uint32_t kBlockHashSize = 32;               // bytes
inline constexpr uint32_t kTrsDataPtrSize = 17;              // bytes: 5 of height, 12 of pointer
inline constexpr uint32_t kStoredHeightSize = 5;             // bytes of a height in a transaction pointer
inline constexpr size_t kSatoshiGenesisPerPage = 50;         // entries of one bitcoin-move log page

struct BlockStoreConfig {
    std::string Datadir;                                   // the data folder joined with "blockstore"
    int64_t BlockPartFileMaxSize = kBlockPartFileMaxSize;  // bytes; tests give a small one
};

// Datadir = the configuration's data folder joined with "blockstore".
BlockStoreConfig NewBlockStoreConfig(core::sys::Inicnf& cnf);

class BlockStore final : public core::interfaces::BlockStore {
  public:
    ~BlockStore() override;

    // Opens (creating when missing) the store and its block files. Fails with the store's or the
    // folder's error.
    [[nodiscard]] static core::sys::Result<std::unique_ptr<BlockStore>> NewBlockStore(
        const BlockStoreConfig& config);
    // The same store, for replaying its blocks while the database is rebuilt (only reads by height and
    // Close are used).
    [[nodiscard]] static core::sys::Result<std::unique_ptr<BlockStore>> NewBlockStoreForUpdateDatabaseVersion(
        const BlockStoreConfig& config);

    void Close() override;
    [[nodiscard]] core::sys::Error CommitBlock(const core::interfaces::Block& block,
                                               const core::stores::DiamondSmelt* diamond) override;
    // All or nothing: every body is appended to the block files, the part files written are synced
    // once, then every index record and diamond goes in one synced write.
    [[nodiscard]] core::sys::Error CommitBlocks(
        std::span<const core::interfaces::BlockToCommit> blocks) override;
    // The first failed write of the database or of the block files; no error while none failed.
    core::sys::Error WriteFailure();
    [[nodiscard]] core::sys::Result<std::vector<core::stores::SatoshiGenesis>> GetBTCMoveLogPageData(
        int64_t page) override;
    [[nodiscard]] core::sys::Result<int64_t> GetBTCMoveLogTotalPage() override;
    [[nodiscard]] core::sys::Result<core::sys::Bytes> ReadBlockBytesByHash(const core::fields::Bytes32& hash,
                                                                           uint32_t limit) override;
    [[nodiscard]] core::sys::Result<std::pair<core::sys::Bytes, core::sys::Bytes>> ReadBlockBytesByHeight(
        uint64_t height, uint32_t limit) override;
    [[nodiscard]] core::sys::Result<std::optional<core::fields::Bytes32>> ReadBlockHashByHeight(
        uint64_t height) override;
    [[nodiscard]] core::sys::Result<core::sys::Bytes> ReadBlockHeadBytesByHash(
        const core::fields::Bytes32& hash) override;
    [[nodiscard]] core::sys::Result<core::sys::Bytes> ReadBlockHeadBytesByHeight(uint64_t height) override;
    [[nodiscard]] core::sys::Result<std::optional<core::stores::DiamondSmelt>> ReadDiamond(
        const core::fields::Bytes6& name) override;
    [[nodiscard]] core::sys::Result<std::optional<core::stores::DiamondSmelt>> ReadDiamondByNumber(
        uint32_t number) override;
    [[nodiscard]] core::sys::Result<std::pair<uint64_t, core::sys::Bytes>> ReadTransactionBytesByHash(
        const core::fields::Bytes32& hash) override;
    [[nodiscard]] core::sys::Error SaveBTCMoveLogPageData(
        int64_t page, const std::vector<core::stores::SatoshiGenesis>& entries) override;
    [[nodiscard]] core::sys::Error SaveBlockUniteTransactions(const core::interfaces::Block& block) override;
    [[nodiscard]] core::sys::Error SaveDiamond(const core::stores::DiamondSmelt& diamond) override;
    [[nodiscard]] core::sys::Result<bool> TransactionIsExist(const core::fields::Bytes32& hash) override;

  private:
    BlockStore(BlockStoreConfig config, std::shared_ptr<statedomaindb::Database> ldb,
               std::unique_ptr<biglogdb::BigLogDB> blockdata);

    // Adds the writes of a block (its body goes to the part files at once) or of a diamond to `batch`.
    [[nodiscard]] core::sys::Error StageBlock(const core::interfaces::Block& block,
                                              statedomaindb::WriteBatch& batch);
    [[nodiscard]] core::sys::Error StageDiamond(const core::stores::DiamondSmelt& diamond,
                                                statedomaindb::WriteBatch& batch);
    [[nodiscard]] core::sys::Error CheckOpen() const;

    const BlockStoreConfig config_;
    std::shared_ptr<statedomaindb::Database> ldb_;
    std::unique_ptr<biglogdb::BigLogDB> blockdataDB_;
    statedomaindb::StateDomainDB trsdataptrDB_;
    statedomaindb::StateDomainDB blknumhashDB_;
    statedomaindb::StateDomainDB diamondDB_;
    statedomaindb::StateDomainDB diamondnumDB_;
    statedomaindb::StateDomainDB btcmovelogDB_;
    std::atomic<int64_t> btcmovelogTotalPage_{-1};  // -1 = not read yet
    std::atomic<bool> closed_{false};
};

// The error of every call after Close.
inline constexpr const char* kBlockStoreClosed = "block store is closed.";

}  // namespace tevrin::chain::blockstorev2
