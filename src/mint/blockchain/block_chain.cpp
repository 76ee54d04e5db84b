#include "mint/blockchain/block_chain.hpp"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <utility>

#include "chain/blockstorev2/block_store.hpp"
#include "core/blocks/parse_block.hpp"
#include "core/genesis/genesis.hpp"
#include "core/genesis/network.hpp"
#include "core/sys/output.hpp"
#include "mint/blockchain/set_aside.hpp"

namespace tevrin::mint::blockchain {

using chain::chainstatev2::ChainState;
using core::interfaces::BlockPtr;
using core::sys::Error;
using core::sys::Result;

namespace {

// Works on a copy of the INI file because the reader takes it by non-const reference. The download
// address then comes from the engine's configuration, so a value changed there wins over the file;
// the lookup address stays as the file gives it.
BtcMoveLogConfig LogConfigOf(const BlockChainConfig& config) {
    core::sys::Inicnf cnf = config.cnffile;
    BtcMoveLogConfig log = NewBtcMoveLogConfig(cnf);
    log.DownloadURL = config.DownloadBTCMoveLogUrl;
    return log;
}

}  // namespace

BlockChain::BlockChain(BlockChainConfig config)
    : config_(std::move(config)),
      btc_move_log_(std::make_shared<BtcMoveLog>(LogConfigOf(config_),
                                                 [link = store_link_] {
                                                     std::lock_guard lock(link->mutex);
                                                     return link->store;
                                                 })),
      signature_checks_(config_.SignatureCheckThreads),
      prev288BlockTimestamp_(core::genesis::kGenesisTimestamp, [this] { return Current().store; }) {}

BlockChain::~BlockChain() { Close(); }

// Opens the state first and the store second, then gives the store to the root. Each failure after
// the first step closes the root before returning, so no half-opened pair is left behind.
Result<BlockChain::Storage> BlockChain::OpenStorage(const BlockChainConfig& config) {
    core::sys::Inicnf cnf = config.cnffile;
    chain::chainstatev2::ChainStateConfig state_config =
        chain::chainstatev2::NewChainStateConfig(cnf, core::genesis::GetGenesisBlock());
    state_config.DatabaseVersionRebuildMode = config.DatabaseVersionRebuildMode;
    auto root = ChainState::NewChainState(std::move(state_config));
    if (!root.ok()) {
        core::sys::PrintLine("chainstate.NewChainState Error: " + root.error().text());
        return root.error();
    }
    auto store =
        chain::blockstorev2::BlockStore::NewBlockStore(chain::blockstorev2::NewBlockStoreConfig(cnf));
    if (!store.ok()) {
        core::sys::PrintLine("blockstore.NewBlockStore Error: " + store.error().text());
        (*root)->Close();
        return store.error();
    }
    Storage storage;
    // Taken before ownership moves into the root below; the plain pointer stays valid only as long
    // as that root lives.
    storage.store = store->get();
    if (Error err =
            (*root)->SetBlockStore(std::shared_ptr<core::interfaces::BlockStore>(std::move(*store)))) {
        core::sys::PrintLine("csobject.SetBlockStore Error: " + err.text());
        (*root)->Close();
        return err;
    }
    storage.root = std::move(*root);
    return storage;
}

Result<std::unique_ptr<BlockChain>> NewBlockChain(BlockChainConfig config) {
    // Calling an empty std::function throws, so the clock is filled in before anything can use it.
    if (!config.Now) config.Now = SystemNow;
    // A replay chain skips this step: it is built while the old data is set aside on purpose, and
    // putting that back would undo the running rollback.
    if (!config.DatabaseVersionRebuildMode) {
        // A rollback stopped half-way left the only good copy aside: it goes back first.
        const SetAsideFolders folders = SetAsideFoldersOf(config.Datadir);
        auto restored = RestoreSetAside(folders);
        if (!restored.ok()) {
            core::sys::PrintLine("[BlockChain] Cannot put back the data of an interrupted rollback: " +
                                 restored.error().text());
            return restored.error();
        }
        if (*restored) {
            core::sys::Printf("[BlockChain] An interrupted rollback was undone: \"%s\" is back in place.\n",
                              folders.data);
        }
    }
    // The storage is opened before the configuration is moved into the engine, as both need it.
    TEVRIN_ASSIGN_OR_RETURN(BlockChain::Storage storage, BlockChain::OpenStorage(config));
    std::unique_ptr<BlockChain> engine(new BlockChain(std::move(config)));
    // TakeOver asks for both locks, but here no other thread can know the engine yet. From this
    // call on, an early return closes the storage through the destructor.
    engine->TakeOver(std::move(storage));
    // A replay chain gets its blocks from the replay itself, so there is nothing to bring in line.
    if (!engine->config_.DatabaseVersionRebuildMode) TEVRIN_TRY(engine->BringStateInLine());
    return engine;
}

Error BlockChain::BringStateInLine() {
    TEVRIN_ASSIGN_OR_RETURN(auto mismatch, root_->StoredHeightMismatch());
    if (!mismatch) return Error();
    const uint64_t state = mismatch->state;
    const uint64_t stored = mismatch->store;
    if (stored < state) {
        // The state holds blocks the store lost: it is rebuilt from the blocks the store kept.
        core::sys::Printf(
            "[BlockChain] The chain state is at height %d but the block store holds blocks only up to height "
            "%d: the chain state is rolled back to height %d by replaying the stored blocks.\n",
            state, stored, stored);
        TEVRIN_ASSIGN_OR_RETURN(uint64_t reached, RollbackToBlockHeight(stored));
        // The first line end closes the replay's progress line.
        core::sys::Printf("\n[BlockChain] The chain state was rolled back to height %d.\n", reached);
        TEVRIN_ASSIGN_OR_RETURN(auto after, root_->StoredHeightMismatch());
        if (after) {
            return Error::Format(
                "[BlockChain] After the replay the chain state is at height %d and the block store at %d: "
                "the "
                "data folder \"%s\" cannot be used; remove it to synchronise again.",
                after->state, after->store, config_.Datadir);
        }
        return Error();
    }
    core::sys::Printf(
        "[BlockChain] The block store holds blocks up to height %d, the chain state is at %d: "
        "applying the stored blocks above it.\n",
        stored, state);
    for (uint64_t first = state + 1; first <= stored; first += kCommitBatchBlocks) {
        const uint64_t last = std::min(stored, first + kCommitBatchBlocks - 1);
        std::vector<BlockPtr> blocks;
        for (uint64_t height = first; height <= last; ++height) {
            TEVRIN_ASSIGN_OR_RETURN(auto bytes, store_->ReadBlockBytesByHeight(height, 0));
            if (bytes.second.empty())
                return Error::Format("[BlockChain] Stored block %d cannot be read.", height);
            TEVRIN_ASSIGN_OR_RETURN(core::blocks::ParsedBlock parsed,
                                    core::blocks::ParseBlock(bytes.second, 0));
            blocks.push_back(std::move(parsed.first));
        }
        core::interfaces::InsertedBlocks done = InsertBlocksToChainStateAndStoreUnsafe(blocks);
        if (done.error) {
            return Error::Format("[BlockChain] Stored block %d cannot be applied: %s", first + done.inserted,
                                 done.error.text());
        }
    }
    return Error();
}

Error BlockChain::Start() {
    core::sys::Printf("[BlockChain] Block chain state data dir: \"%s\"\n", config_.Datadir);
    if (config_.RollbackToHeight != 0) {
        auto done = RollbackToBlockHeight(config_.RollbackToHeight);
        if (!done.ok()) {
            core::sys::PrintLine(done.error().text());
            core::sys::FinishOutput();
            // A failed rollback must not look like a finished one to whoever started the node.
            std::_Exit(EXIT_FAILURE);
        }
        core::sys::Printf("Rollback To Block Height %d Successfully !\n", *done);
        core::sys::FinishOutput();
        std::_Exit(EXIT_SUCCESS);
    }
    if (!config_.DisableDownloadBTCMoveLog && !download_.joinable()) {
        // The task keeps the store it starts with (and the root that owns it) for its whole run.
        const Storage now = Current();
        std::shared_ptr<core::interfaces::BlockStore> store(now.root, now.store);
        download_ = std::jthread(
            [log = btc_move_log_, store](std::stop_token stop) { log->RunDownload(store, stop); });
    }
    return Error();
}

core::interfaces::ChainStatePtr BlockChain::State() { return Published(); }

// Copies both pointers under one lock, so the store belongs to the root beside it even while a
// rollback is swapping them.
BlockChain::Storage BlockChain::Current() const {
    std::shared_lock lock(root_mutex_);
    return Storage{root_, store_};
}

std::shared_ptr<ChainState> BlockChain::Published() const { return Current().root->Published(); }

void BlockChain::TakeOver(Storage storage) {
    // On the first call there is no old root to keep.
    if (root_) retired_.push_back(root_);
    root_ = std::move(storage.root);
    store_ = storage.store;
    root_->SetSatoshiGenesisLookup([log = btc_move_log_](int64_t number) { return log->Lookup(number); });
    // The link has its own mutex because the log's reader runs without the engine's locks. From
    // here on local lookups go to the new store.
    std::lock_guard lock(store_link_->mutex);
    store_link_->store = store_;
}

// The order matters: the download writes to the store, so it is stopped and joined before the root
// closes. Taking the insert lock next waits for a running insert or rollback to finish.
void BlockChain::Close() {
    if (download_.joinable()) {
        download_.request_stop();
        download_.join();
    }
    std::lock_guard insert(insert_mutex_);
    // The destructor calls Close again after an explicit one; the exchange lets only the first
    // call go further.
    if (closed_.exchange(true)) return;
    {
        // With the link cleared, later lookups in the log find no store and skip the local pages.
        std::lock_guard lock(store_link_->mutex);
        store_link_->store = nullptr;
    }
    Storage now = Current();
    if (now.root) now.root->Close();
}

void BlockChain::SubscribeDiamondOnCreate(
    std::shared_ptr<core::sys::Channel<core::stores::DiamondSmelt>> channel) {
    diamondCreateFeed_.Subscribe(std::move(channel));
}

void BlockChain::SubscribeValidatedBlockOnInsert(std::shared_ptr<core::sys::Channel<BlockPtr>> channel) {
    validatedBlockInsertFeed_.Subscribe(std::move(channel));
}

Result<uint64_t> BlockChain::ReadPrev288BlockTimestamp(uint64_t height) {
    return prev288BlockTimestamp_.ReadPrev288BlockTimestamp(height);
}

Result<difficulty::NextTarget> BlockChain::CalculateNextDiffculty(const core::interfaces::Block& last) {
    return prev288BlockTimestamp_.CalculateNextDiffculty(last);
}

uint64_t BlockChain::Now() const { return config_.Now ? config_.Now() : SystemNow(); }

}  // namespace tevrin::mint::blockchain
