// The layered chain state: the ledger records, the latest block and diamond and the total supply, as
// one root layer on disk ("chainstate") and any number of temporary layers in memory over it. A
// temporary layer holds only its own writes and reads through to its base; merging it passes its
// writes down; only the root's submit writes to disk.
//
// The block chain engine builds the root, attaches the block store and commits blocks: for each block,
// fork, apply, merge into the root and stage the block; then one write for all of them, and publish.
// A commit is all-or-nothing: the merges and StageBlock only stage records and blocks in the root's
// memory, and WriteStaged writes the block store's commit of every staged block first (bodies, one
// sync, indexes in one synced write) and then all of the chain state's writes in one synced batch; when
// any step fails, what was staged is dropped and the root's latest block, latest diamond, total supply
// and pending data are as before. Layers over the root read the staged blocks as stored (StagedBlocks),
// so a block staged after others applies exactly as if each had been committed alone.
// SubmitDataStoreWriteToInvariableDisk is the commit of one block: StageBlock, then WriteStaged.
//
// Readers never see the root while a commit changes it: they read the published state (Published), a
// read-only layer that holds the latest block, latest diamond and total supply as last submitted and
// reads the records through a snapshot of the database taken right after that submit, so what it
// reports is stored and belongs to one block. Publish makes a new one after each commit; a reader keeps
// the one it took for as long as it needs, and forks it to test or build on the state.
//
// Threads: a temporary layer belongs to the task that forked it. Published states are read by many
// tasks (peer handlers, HTTP services, transaction checks, block creation); the root is used by the
// engine alone, under its insert lock, except Published, which any thread may call. Every layer guards
// its fields with its own lock; no two layers' locks are held at once. After Close every call that
// reaches the root, or a state it published, fails with an error.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <utility>

#include "chain/chainstatev2/chain_state_config.hpp"
#include "chain/chainstatev2/staged_blocks.hpp"
#include "chain/statedomaindb/database.hpp"
#include "chain/statedomaindb/state_domain_db.hpp"
#include "core/interfaces/block_store.hpp"
#include "core/interfaces/chain_state.hpp"
#include "core/stores/balance.hpp"
#include "core/stores/channel.hpp"
#include "core/stores/chaswap.hpp"
#include "core/stores/diamond.hpp"
#include "core/stores/diamond_smelt.hpp"
#include "core/stores/lendings.hpp"
#include "core/stores/lockbls.hpp"
#include "core/stores/satoshi_genesis.hpp"
#include "core/stores/total_supply.hpp"

namespace tevrin::chain::chainstatev2 {

// The error of every call that reaches a closed root.
inline constexpr const char* kChainStateClosed = "chain state is closed.";
// The error of a write to a published state, which readers share: they fork it to write.
inline constexpr const char* kPublishedReadOnly = "the published chain state is read-only; fork it to write.";

// Heights of the chain state and of the block store when they disagree at open.
struct StoredHeights {
    uint64_t state = 0;  // height of the state's latest block
    uint64_t store = 0;  // highest height the block store holds a block for
};

// Finds the bitcoin-move log entry of a transfer number when the check is enabled (the engine's
// local pages and log server); nothing when it has none.
using SatoshiGenesisLookup = std::function<std::optional<core::stores::SatoshiGenesis>(int64_t number)>;

class ChainState final : public core::interfaces::ChainState,
                         public std::enable_shared_from_this<ChainState> {
  public:
    // The record domains, in the order a merge copies them.
    enum RecordDomain {
        kBalance,
        kDiamond,
        kChannel,
        kMoveBtc,
        kLockbls,
        kDmdlend,
        kBtclend,
        kUsrlend,
        kChaswap
    };
    static constexpr size_t kRecordDomains = 9;

    // Opens (creating when missing) the root's database in config.Datadir. Fails with the store's or
    // the folder's error.
    [[nodiscard]] static core::sys::Result<std::shared_ptr<ChainState>> NewChainState(
        ChainStateConfig config);

    ~ChainState() override;
    ChainState(const ChainState&) = delete;
    ChainState& operator=(const ChainState&) = delete;

    // ---- Layers

    // A new temporary layer over this one, sharing ownership of it.
    [[nodiscard]] core::sys::Result<std::shared_ptr<ChainState>> NewSubBranchTemporaryChainState();
    [[nodiscard]] core::sys::Result<core::interfaces::ChainStatePtr> Fork() override;
    // Passes the child's pending data, latest block and diamond, total supply and records down into
    // this layer. Into the root the records are only staged for the next submit. On failure the root
    // is as before the merge; a temporary layer keeps what was copied.
    [[nodiscard]] core::sys::Error MergeCoverWriteChainState(ChainState& child);
    // Root only: commits the block and everything merged for it, with whatever was staged before (see
    // the header comment). Stops the program on a temporary layer or without a pending hash (the
    // engine's mistakes); fails with "Not find BlockStore object." without a block store, or with the
    // first write failure, and then nothing staged is kept.
    [[nodiscard]] core::sys::Error SubmitDataStoreWriteToInvariableDisk(
        const core::interfaces::BlockPtr& block);
    // Root only: stages the block whose records were merged (its pending height and hash set): it
    // becomes the latest block, the diamond it created takes its hash, and its pending data is cleared
    // for the next block. Gives that diamond, as it will be stored. Stops the program without a
    // pending hash; fails only on a closed root.
    [[nodiscard]] core::sys::Result<std::optional<core::stores::DiamondSmelt>> StageBlock(
        const core::interfaces::BlockPtr& block);
    // Root only: writes every staged block and record (see the header comment). On failure nothing
    // staged is kept.
    [[nodiscard]] core::sys::Error WriteStaged();
    // Root only: the blocks staged since the last write.
    size_t StagedBlockCount() const;
    // Root only: the timestamp of the block staged at the height; nothing when none is.
    std::optional<uint64_t> StagedBlockTimestamp(uint64_t height) const;
    // Root only: drops what was merged and staged since the last write and restores the root as it
    // was before. For a commit abandoned before its write.
    void DiscardUncommitted();
    // Root only: shows readers the state as last submitted (see the header comment). The caller
    // serialises it with the submits. Fails only on a closed root.
    [[nodiscard]] core::sys::Error Publish();
    // Root only: the state published last; never null. Any thread.
    std::shared_ptr<ChainState> Published() const;

    // Root only: compares the latest block's height with the block store's. Nothing when they agree;
    // otherwise both heights: a store ahead is brought in line by applying its blocks above the
    // state's height through the normal commit path (the submit does not store a block again that is
    // already stored at its height); a store behind the state cannot be repaired here.
    [[nodiscard]] core::sys::Result<std::optional<StoredHeights>> StoredHeightMismatch();

    // The containing block hash of the first pending diamond from this layer downwards.
    void SetPendingDiamondContainBlockHash(const core::fields::Bytes32& hash);
    // Root only: the source LoadValidatedSatoshiGenesis asks when the check is enabled; published
    // again with it.
    void SetSatoshiGenesisLookup(SatoshiGenesisLookup lookup);
    // Root only: attaches a block store that this root owns and closes, and publishes again with it.
    // "Can only be set chainstore in the final state." on any other layer.
    [[nodiscard]] core::sys::Error SetBlockStore(std::shared_ptr<core::interfaces::BlockStore> store);

    // ---- ChainState

    // Root: closes the database and the attached block store; later closes do nothing. Nothing on
    // other layers.
    void Close() override;

    // ---- ChainStateOperation

    [[nodiscard]] core::sys::Result<std::optional<core::stores::Balance>> Balance(
        const core::fields::Bytes21& addr) override;
    [[nodiscard]] core::sys::Error BalanceSet(const core::fields::Bytes21& addr,
                                              const core::stores::Balance& value) override;
    [[nodiscard]] core::sys::Error BitcoinLendingCreate(
        const core::fields::Bytes15& id, const core::stores::BitcoinSystemLending& value) override;
    [[nodiscard]] core::sys::Error BitcoinLendingUpdate(
        const core::fields::Bytes15& id, const core::stores::BitcoinSystemLending& value) override;
    [[nodiscard]] core::sys::Result<std::optional<core::stores::BitcoinSystemLending>> BitcoinSystemLending(
        const core::fields::Bytes15& id) override;
    // This layer's block store, else its base's; null when none is attached.
    core::interfaces::BlockStore* BlockStore() override;
    [[nodiscard]] core::sys::Result<std::optional<core::stores::Channel>> Channel(
        const core::fields::Bytes16& id) override;
    [[nodiscard]] core::sys::Error ChannelCreate(const core::fields::Bytes16& id,
                                                 const core::stores::Channel& value) override;
    [[nodiscard]] core::sys::Error ChannelUpdate(const core::fields::Bytes16& id,
                                                 const core::stores::Channel& value) override;
    [[nodiscard]] core::sys::Result<std::optional<core::stores::Chaswap>> Chaswap(
        const core::fields::Bytes16& id) override;
    [[nodiscard]] core::sys::Error ChaswapCreate(const core::fields::Bytes16& id,
                                                 const core::stores::Chaswap& value) override;
    [[nodiscard]] core::sys::Error ChaswapUpdate(const core::fields::Bytes16& id,
                                                 const core::stores::Chaswap& value) override;
    [[nodiscard]] core::sys::Result<std::optional<core::stores::Diamond>> Diamond(
        const core::fields::Bytes6& name) override;
    [[nodiscard]] core::sys::Error DiamondLendingCreate(
        const core::fields::Bytes14& id, const core::stores::DiamondSystemLending& value) override;
    [[nodiscard]] core::sys::Error DiamondLendingUpdate(
        const core::fields::Bytes14& id, const core::stores::DiamondSystemLending& value) override;
    [[nodiscard]] core::sys::Error DiamondSet(const core::fields::Bytes6& name,
                                              const core::stores::Diamond& value) override;
    [[nodiscard]] core::sys::Result<std::optional<core::stores::DiamondSystemLending>> DiamondSystemLending(
        const core::fields::Bytes14& id) override;
    // The pending hash of the first layer, from this one down, whose pending height is set.
    std::optional<core::fields::Bytes32> GetPendingBlockHash() override;
    uint64_t GetPendingBlockHeight() override;
    [[nodiscard]] core::sys::Result<std::optional<core::stores::DiamondSmelt>> GetPendingSubmitStoreDiamond()
        override;
    bool IsDatabaseVersionRebuildMode() override;
    bool IsInMemTxPool() override;
    // Check disabled: (none, this layer's in-pool mark). Enabled: (the lookup's entry or none, true).
    std::pair<std::optional<core::stores::SatoshiGenesis>, bool> LoadValidatedSatoshiGenesis(
        int64_t number) override;
    [[nodiscard]] core::sys::Result<std::optional<core::stores::Lockbls>> Lockbls(
        const core::fields::Bytes18& id) override;
    [[nodiscard]] core::sys::Error LockblsCreate(const core::fields::Bytes18& id,
                                                 const core::stores::Lockbls& value) override;
    [[nodiscard]] core::sys::Error LockblsUpdate(const core::fields::Bytes18& id,
                                                 const core::stores::Lockbls& value) override;
    // The genesis block while nothing is stored.
    [[nodiscard]] core::sys::Result<core::interfaces::BlockPtr> ReadLastestBlockHeadAndMeta() override;
    [[nodiscard]] core::sys::Result<std::optional<core::stores::DiamondSmelt>> ReadLastestDiamond() override;
    [[nodiscard]] core::sys::Result<core::sys::Bytes> ReadMoveBTCTxHashByNumber(uint32_t number) override;
    [[nodiscard]] core::sys::Result<core::stores::TotalSupply> ReadTotalSupply() override;
    [[nodiscard]] core::sys::Error SaveMoveBTCBelongTxHash(uint32_t number,
                                                           core::sys::ByteView trs_hash) override;
    // Root only; the store is not owned but is closed with the root. Published again with it.
    [[nodiscard]] core::sys::Error SetBlockStore(core::interfaces::BlockStore* store) override;
    void SetInMemTxPool(bool in_pool) override;
    [[nodiscard]] core::sys::Error SetLastestBlockHeadAndMeta(
        const core::interfaces::BlockPtr& block) override;
    [[nodiscard]] core::sys::Error SetLastestDiamond(const core::stores::DiamondSmelt& diamond) override;
    void SetPendingBlockHash(const core::fields::Bytes32& hash) override;
    void SetPendingBlockHeight(uint64_t height) override;
    [[nodiscard]] core::sys::Error SetPendingSubmitStoreDiamond(
        const core::stores::DiamondSmelt& diamond) override;
    [[nodiscard]] core::sys::Error UpdateSetTotalSupply(const core::stores::TotalSupply& supply) override;
    [[nodiscard]] core::sys::Result<std::optional<core::stores::UserLending>> UserLending(
        const core::fields::Bytes17& id) override;
    [[nodiscard]] core::sys::Error UserLendingCreate(const core::fields::Bytes17& id,
                                                     const core::stores::UserLending& value) override;
    [[nodiscard]] core::sys::Error UserLendingUpdate(const core::fields::Bytes17& id,
                                                     const core::stores::UserLending& value) override;

  private:
    using Domain = statedomaindb::StateDomainDB;
    using DomainSet = std::array<std::shared_ptr<Domain>, kRecordDomains>;

    // The in-memory fields a failed commit puts back.
    struct Memory {
        core::interfaces::BlockPtr latest_block, latest_block_for_save;
        std::optional<core::stores::DiamondSmelt> latest_diamond, latest_diamond_for_save;
        std::optional<core::stores::TotalSupply> total_supply, total_supply_for_save;
        std::optional<uint64_t> pending_height;
        std::optional<core::fields::Bytes32> pending_hash;
        std::optional<core::stores::DiamondSmelt> pending_diamond;
    };

    struct Key {
        explicit Key() = default;
    };

  public:
    enum class Layer {
        kRoot,       // on disk, changed by the engine's commits
        kPublished,  // read-only, the root as of one submit; reads through a database snapshot
        kTemporary,  // in memory over a base
    };

    // Built through NewChainState, Publish and NewSubBranchTemporaryChainState only.
    ChainState(Key, Layer layer, ChainStateConfig config, std::shared_ptr<ChainState> base,
               std::shared_ptr<statedomaindb::Database> ldb);

  private:
    static DomainSet MemoryDomains();
    // The layer at the bottom of this one's stack: the root or a published state.
    ChainState& Root();
    bool IsRoot() const { return layer_ == Layer::kRoot; }
    bool IsPublished() const { return layer_ == Layer::kPublished; }
    [[nodiscard]] core::sys::Error CheckOpen() const;

    // This layer's own value of a record: at the root the staged value, else the stored one; in a
    // published state the one stored at its snapshot.
    [[nodiscard]] core::sys::Result<std::optional<core::sys::Bytes>> FindOwn(RecordDomain domain,
                                                                             core::sys::ByteView key);
    template <typename R>
    [[nodiscard]] core::sys::Result<std::optional<R>> ReadRecord(RecordDomain domain,
                                                                 core::sys::ByteView key);
    template <typename R>
    [[nodiscard]] core::sys::Error WriteRecord(RecordDomain domain, core::sys::ByteView key, const R& record);
    [[nodiscard]] core::sys::Error WriteOwn(RecordDomain domain, core::sys::ByteView key,
                                            core::sys::ByteView value);

    // Root: remembers the in-memory fields before the first change of a commit.
    void BeginStaging();
    // Root: puts back what BeginStaging remembered and drops the staged records.
    void RestoreStaged();
    [[nodiscard]] core::sys::Error MergeInto(ChainState& child);
    // Both SetBlockStore: attaches `store`, owned through `owned` when given, and publishes again.
    [[nodiscard]] core::sys::Error AttachBlockStore(core::interfaces::BlockStore* store,
                                                    std::shared_ptr<core::interfaces::BlockStore> owned);
    // WriteStaged, which drops what was staged when this fails.
    [[nodiscard]] core::sys::Error WriteStagedOnce();
    // Adds the staged records, latest block, latest diamond and total supply to `batch`.
    [[nodiscard]] core::sys::Error StageWrites(statedomaindb::WriteBatch& batch);

    const Layer layer_;
    const ChainStateConfig config_;
    const std::shared_ptr<ChainState> base_;              // temporary layers only
    const std::shared_ptr<statedomaindb::Database> ldb_;  // root and published states

    // Root: the disk domains and "laststatus", shared with its published states, which read them
    // through `snapshot_`. Temporary layers: memory domains (own locks). Set before the layer is shared.
    DomainSet domains_;
    std::shared_ptr<Domain> laststatus_;
    std::shared_ptr<const statedomaindb::Snapshot> snapshot_;  // published states only

    mutable std::shared_mutex mutex_;  // guards every field below
    Memory memory_;
    DomainSet staged_;                      // root: records merged since the last write
    std::optional<Memory> before_staging_;  // root: the fields as they were before them
    bool in_pool_ = false;
    core::interfaces::BlockStore* datastore_ = nullptr;                 // root and published states
    std::shared_ptr<core::interfaces::BlockStore> datastore_mycreate_;  // root (owned) and published states
    SatoshiGenesisLookup satoshi_lookup_;                               // root and published states

    // Root: the blocks staged since the last write, read by the layers over the root as stored. Built
    // with the root; has its own lock.
    std::unique_ptr<StagedBlocks> staged_blocks_;

    mutable std::mutex published_mutex_;     // guards published_; never held with mutex_
    std::shared_ptr<ChainState> published_;  // root only

    std::atomic<bool> closed_{false};  // root only
};

}  // namespace tevrin::chain::chainstatev2
