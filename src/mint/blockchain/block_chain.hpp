// The block chain engine: owns the root chain state and through it the block store, checks and commits
// the next block, publishes inserted blocks and created diamonds, builds candidate blocks, validates
// transactions and diamonds, and rolls the chain back by replaying its stored blocks. Built once by the
// backend (NewBlockChain), started once, closed at shutdown; called from the peer handlers, the miners,
// the transaction pool and the HTTP services on their own threads.
//
// What readers see. State() gives the state the root published after its last commit (see
// chain/chainstatev2/chain_state.hpp): a new block, with its latest diamond, total supply and ledger
// records, becomes visible all at once, and only once the block store and the chain state have both
// written it with a synced write. Until then readers keep the state before it, so they never report a
// height whose block cannot be read, nor a height that a crash could take back. Validation and block
// creation work on forks of the same published state; only the commit works on the root.
//
// Locks. `insert_mutex_` serialises InsertBlock, RollbackToBlockHeight and Close; the feeds are sent
// while it is held, after the block is published, so subscribers see the blocks in chain order and find
// each one in State(). `root_mutex_` guards the root and block store pointers; State() takes it only to
// copy the pointer and then the root's published state, and only a rollback holds it for longer: a
// reader never waits for an insert. The root is replaced only with both held (insert lock first), so
// code under the insert lock reads it directly. No engine code calls State() while it holds either
// lock, and the feeds are never sent under `root_mutex_`: a subscriber that reads State() (or
// validates, or builds a block) for every event cannot deadlock against back-to-back inserts. A
// subscriber's receiving task must never call InsertBlock(s), RollbackToBlockHeight or Close: they wait for
// the insert lock, which the sender holds until that very subscriber has taken the value. Lock order:
// insert lock, then the period-start cache's lock, then `root_mutex_` (the cache reads the store
// through it).
//
// Commits. Blocks are committed in batches (a peer's answer of many blocks, a replay): each block is
// checked as the next one and applied on top of those before it, then the whole batch is written with
// one durable point (the block files synced once, the block store's indexes in one synced write, the
// chain state in one synced write) and published at once; a single block is a batch of one. A kill at
// any instant loses at most the batch in flight, and the only disagreement it can leave between the two
// stores (the block store ahead) is repaired at the next open. Before a batch is written the free space
// of the data folder is checked (disk_space.hpp). The first failed write is final: from then on every
// insert, replay and rollback is refused with it until the process restarts, so that nothing is written
// after a torn write.
//
// Threads of its own: the bitcoin-move log download task (Start to Close), the replay's reader and
// parser while a rollback runs, and the signature checkers (SignatureCheckThreads - 1 of them, asleep
// between blocks).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <stop_token>
#include <string_view>
#include <thread>
#include <vector>

#include "chain/chainstatev2/chain_state.hpp"
#include "core/interfaces/block_chain.hpp"
#include "core/interfaces/block_store.hpp"
#include "core/stores/diamond_smelt.hpp"
#include "core/sys/feed.hpp"
#include "core/sys/parallel_for.hpp"
#include "mint/blockchain/block_chain_config.hpp"
#include "mint/blockchain/btcmove_log.hpp"
#include "mint/blockchain/prev288_block_timestamp.hpp"
#include "mint/difficulty/next_target.hpp"

namespace tevrin::mint::blockchain {

// Blocks committed together at most when the engine replays stored blocks (at open and in a rollback).
inline constexpr uint64_t kCommitBatchBlocks = 1000;  // blocks

class BlockChain final : public core::interfaces::BlockChain {
  public:
    ~BlockChain() override;
    BlockChain(const BlockChain&) = delete;
    BlockChain& operator=(const BlockChain&) = delete;

    // ---- core::interfaces::BlockChain

    // The next block over the latest: height, previous hash, now as timestamp, the difficulty, the
    // coinbase and the offered transactions that apply in order (at most 2000 and SingleBlockMaxSize
    // bytes). The merkle root is left to the miner. Fails only when the state cannot be read or layered.
    [[nodiscard]] core::sys::Result<core::interfaces::CreatedBlock> CreateNextBlockByValidateTxs(
        const std::vector<core::interfaces::TransactionPtr>& candidates) override;
    // Checks the block as the next one and commits it; the first failed check is returned and nothing
    // is written. A non-empty `origin` becomes the block's origin mark.
    [[nodiscard]] core::sys::Error InsertBlock(const core::interfaces::BlockPtr& block,
                                               std::string_view origin) override;
    // InsertBlock of each block in turn, with one commit for those that pass (see the header comment);
    // the feeds follow for each of them once all are visible. Refused as a whole, with nothing
    // inserted, when the free space is short or a write failed before.
    [[nodiscard]] core::interfaces::InsertedBlocks InsertBlocks(
        const std::vector<core::interfaces::BlockPtr>& blocks, std::string_view origin) override;
    // The refusal of every insert after a failed write, else the shortage of free space for a block of
    // the largest size; no error when a block could be inserted now. Never waits for an insert.
    [[nodiscard]] core::sys::Error ReadyToInsert() override;
    [[nodiscard]] core::sys::Result<uint64_t> ReadPrev288BlockTimestamp(uint64_t height) override;
    // Rebuilds the data folder by replaying the stored blocks up to `height` (0: all) and gives the
    // height asked for. On failure the old data is put back in place and the error is returned.
    [[nodiscard]] core::sys::Result<uint64_t> RollbackToBlockHeight(uint64_t height) override;
    // Prints the data folder; with RollbackToHeight set rolls back and ends the process (status 0 on
    // success, 1 on failure); else starts the bitcoin-move log download unless it is disabled.
    [[nodiscard]] core::sys::Error Start() override;
    // The published state (see the header comment): consistent, stored, never waiting for an insert.
    core::interfaces::ChainStatePtr State() override;
    void SubscribeDiamondOnCreate(
        std::shared_ptr<core::sys::Channel<core::stores::DiamondSmelt>> channel) override;
    void SubscribeValidatedBlockOnInsert(
        std::shared_ptr<core::sys::Channel<core::interfaces::BlockPtr>> channel) override;
    [[nodiscard]] core::sys::Error ValidateDiamondCreateAction(
        const core::interfaces::Action& action) override;
    [[nodiscard]] core::sys::Error ValidateTransaction(
        const core::interfaces::TransactionPtr& trs,
        const std::function<void(core::interfaces::ChainState&)>& before) override;

    // ---- Engine

    // Stops the bitcoin-move log download and closes the root (and the block store); later inserts
    // fail. Safe to call twice.
    void Close();
    // The target of the block after `last`.
    [[nodiscard]] core::sys::Result<difficulty::NextTarget> CalculateNextDiffculty(
        const core::interfaces::Block& last);
    // Commits the block without checks or feeds, with its cached hash: for replaying stored blocks
    // into a chain nobody else sees yet. The caller serialises the calls.
    [[nodiscard]] core::sys::Error InsertBlockToChainStateAndStoreUnsafe(
        const core::interfaces::BlockPtr& block);
    // The same for blocks in chain order, committed together; a block that does not apply ends it there.
    [[nodiscard]] core::interfaces::InsertedBlocks InsertBlocksToChainStateAndStoreUnsafe(
        const std::vector<core::interfaces::BlockPtr>& blocks);
    const BlockChainConfig& Config() const { return config_; }

  private:
    friend core::sys::Result<std::unique_ptr<BlockChain>> NewBlockChain(BlockChainConfig config);

    struct Storage {
        std::shared_ptr<chain::chainstatev2::ChainState> root;  // owns the block store
        core::interfaces::BlockStore* store = nullptr;
    };

    explicit BlockChain(BlockChainConfig config);

    // Opens the chain state and the block store of the data folder and attaches the store, printing
    // the construction messages on failure.
    [[nodiscard]] static core::sys::Result<Storage> OpenStorage(const BlockChainConfig& config);
    // Applies the stored blocks above the state's height when the block store is ahead of it; rolls
    // the state back to the store's height (a replay of the stored blocks) when the store is behind.
    [[nodiscard]] core::sys::Error BringStateInLine();
    // The root and the store as they are now.
    Storage Current() const;
    // The state the root published last, which readers see.
    std::shared_ptr<chain::chainstatev2::ChainState> Published() const;
    // Replaces the root; caller holds both locks. The old root is kept alive (closed) for readers that
    // still hold its block store. The new root asks the bitcoin-move log for its checks.
    void TakeOver(Storage storage);

    // A committed block and the diamond it created, as stored.
    struct Committed {
        core::interfaces::BlockPtr block;
        std::optional<core::stores::DiamondSmelt> diamond;
    };
    struct Outcome {
        std::vector<Committed> committed;  // a first part of the blocks, in chain order
        core::sys::Error error;            // why the next block was not committed
    };
    // The commit of blocks in chain order, the one place that changes the root: for each block (after
    // InsertBlock's checks when `checked`) fork, height-1 credits, apply, merge and stage; then the
    // write of all staged (the durable point) and publish. A block that fails ends the batch before it.
    // Gives what was committed and the failure that ended it. Caller holds the insert lock or owns the
    // chain alone.
    [[nodiscard]] Outcome Commit(const std::vector<core::interfaces::BlockPtr>& blocks,
                                 std::string_view origin, bool checked);
    // Forks the root and applies the block on top of what is staged; the layer to merge.
    [[nodiscard]] core::sys::Result<std::shared_ptr<chain::chainstatev2::ChainState>> Apply(
        const core::interfaces::BlockPtr& block, const core::fields::Bytes32& hash, bool checked);
    // The checks of InsertBlock in their order, against the root and the blocks staged before; nothing
    // is written. `store` is the block store as a layer over the root reads it.
    [[nodiscard]] core::sys::Error CheckNextBlock(const core::interfaces::BlockPtr& block,
                                                  const core::fields::Bytes32& hash,
                                                  core::interfaces::BlockStore& store);
    // The refusal after a failed write, or the shortage of space for `bytes` bytes of blocks (printed
    // once when it begins, with one line when it ends).
    [[nodiscard]] core::sys::Error CheckCanWrite(uint64_t bytes);
    // Keeps the first failed write, printing it once with what to do.
    void NoteWriteFailure(const core::sys::Error& err);
    // The refusal of every write after a failed one; no error while none failed.
    core::sys::Error RefusalAfterWriteFailure() const;
    [[nodiscard]] core::sys::Result<uint64_t> RollbackLocked(uint64_t height);
    uint64_t Now() const;

    // The block store the bitcoin-move log reads, shared with the log so that it never reaches a store
    // freed with the engine.
    struct StoreLink {
        std::mutex mutex;  // guards store
        core::interfaces::BlockStore* store = nullptr;
    };

    const BlockChainConfig config_;
    const std::shared_ptr<StoreLink> store_link_ = std::make_shared<StoreLink>();
    const std::shared_ptr<BtcMoveLog> btc_move_log_;
    std::jthread download_;  // the log download task, started by Start

    core::sys::ParallelFor signature_checks_;  // used under the insert lock only

    core::sys::Feed<core::interfaces::BlockPtr> validatedBlockInsertFeed_;
    core::sys::Feed<core::stores::DiamondSmelt> diamondCreateFeed_;
    Prev288BlockTimestamp prev288BlockTimestamp_;  // has its own mutex

    std::mutex insert_mutex_;               // the insert lock: held for a whole insert, rollback or close
    mutable std::shared_mutex root_mutex_;  // guards root_, store_, retired_; taken after insert_mutex_
    std::shared_ptr<chain::chainstatev2::ChainState> root_;
    core::interfaces::BlockStore* store_ = nullptr;                          // owned by root_
    std::vector<std::shared_ptr<chain::chainstatev2::ChainState>> retired_;  // closed roots of rollbacks
    std::atomic<bool> closed_{false};

    std::atomic<bool> space_short_{false};    // the last free-space check found too little
    mutable std::mutex write_failure_mutex_;  // guards write_failure_; taken alone
    core::sys::Error write_failure_;          // the first failed write; final
};

// Opens the stores of config.Datadir (after putting back the data of an interrupted rollback), attaches
// the block store and brings the chain state in line with the stored blocks. Fails with the first
// error, printed as it happens.
[[nodiscard]] core::sys::Result<std::unique_ptr<BlockChain>> NewBlockChain(BlockChainConfig config);

}  // namespace tevrin::mint::blockchain
