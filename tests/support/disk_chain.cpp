/*
 * Opens a root chain state over two folders and puts blocks through it without an engine. Each
 * block is written into a temporary child first and reaches the root by a merge, so a block that
 * fails to apply returns its error before the merge. Committing and staging share these steps and
 * differ only in what they ask of the root afterwards.
 */
#include "support/disk_chain.hpp"

#include "core/genesis/network.hpp"
#include "support/block_builder.hpp"
#include "support/keys.hpp"

namespace tevrin::testing {

using chain::chainstatev2::ChainState;
using core::sys::Error;
using core::sys::Result;

core::interfaces::BlockPtr TestGenesis() {
    return MakeBlock(0, {MakeCoinbase(TestAddress(99))}, {}, core::genesis::kGenesisTimestamp);
}

Result<DiskChain> DiskChain::Open(const std::string& folder, const core::interfaces::BlockPtr& genesis) {
    chain::chainstatev2::ChainStateConfig config;
    config.Datadir = folder + "/chainstate";
    config.Genesis = genesis;
    TEVRIN_ASSIGN_OR_RETURN(std::shared_ptr<ChainState> state, ChainState::NewChainState(config));
    chain::blockstorev2::BlockStoreConfig store_config;
    store_config.Datadir = folder + "/blockstore";
    TEVRIN_ASSIGN_OR_RETURN(std::unique_ptr<chain::blockstorev2::BlockStore> store,
                            chain::blockstorev2::BlockStore::NewBlockStore(store_config));
    DiskChain chain;
    // The plain pointer is taken before the move below leaves `store` empty; it is usable only as
    // long as the state keeps the store.
    chain.store = store.get();
    TEVRIN_TRY(state->SetBlockStore(std::shared_ptr<core::interfaces::BlockStore>(std::move(store))));
    chain.state = std::move(state);
    return chain;
}

namespace {

// Applies the block to a child of the root with the block's height and fresh hash pending and merges
// the child into the root.
Error ApplyAndMerge(ChainState& root, const core::interfaces::BlockPtr& block) {
    TEVRIN_ASSIGN_OR_RETURN(std::shared_ptr<ChainState> child, root.NewSubBranchTemporaryChainState());
    // Height and hash are pending before the block writes itself, so its writes run under its own
    // position; HashFresh avoids relying on a cached hash.
    child->SetPendingBlockHeight(block->GetHeight());
    child->SetPendingBlockHash(block->HashFresh());
    TEVRIN_TRY(block->WriteinChainState(*child));
    return root.MergeCoverWriteChainState(*child);
}

}  // namespace

Error ApplyAndCommit(ChainState& root, const core::interfaces::BlockPtr& block) {
    TEVRIN_TRY(ApplyAndMerge(root, block));
    TEVRIN_TRY(root.SubmitDataStoreWriteToInvariableDisk(block));
    return root.Publish();
}

Error ApplyAndStage(ChainState& root, const core::interfaces::BlockPtr& block) {
    TEVRIN_TRY(ApplyAndMerge(root, block));
    return root.StageBlock(block).error();
}

}  // namespace tevrin::testing
