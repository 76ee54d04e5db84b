// A root chain state and its block store opened on a test folder as the engine keeps them, a genesis
// block of the tests' own, and the engine's commit of one block (fork, apply, merge, submit, publish)
// or of several (each staged, then one write) for tests that have no engine. Used on the test's own
// thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "chain/blockstorev2/block_store.hpp"
#include "chain/chainstatev2/chain_state.hpp"
#include "core/interfaces/block.hpp"
#include "core/sys/error.hpp"

namespace tevrin::testing {

// A height-0 block paying nobody the tests know, dated at the network's genesis time.
core::interfaces::BlockPtr TestGenesis();

struct DiskChain {
    std::shared_ptr<chain::chainstatev2::ChainState> state;  // the root, owning the store
    chain::blockstorev2::BlockStore* store = nullptr;

    // "chainstate" and "blockstore" inside `folder`, as in the node's data folder.
    [[nodiscard]] static core::sys::Result<DiskChain> Open(
        const std::string& folder, const core::interfaces::BlockPtr& genesis = TestGenesis());
    void Close() {
        if (state) state->Close();
    }
};

// Applies the block to a child of the root with the block's height and fresh hash pending, merges the
// child, submits the block and publishes the root. The first failure is returned.
[[nodiscard]] core::sys::Error ApplyAndCommit(chain::chainstatev2::ChainState& root,
                                              const core::interfaces::BlockPtr& block);

// Applies the block to a child of the root as ApplyAndCommit does, merges the child and stages the
// block for the root's next WriteStaged. The first failure is returned.
[[nodiscard]] core::sys::Error ApplyAndStage(chain::chainstatev2::ChainState& root,
                                             const core::interfaces::BlockPtr& block);

}  // namespace tevrin::testing
