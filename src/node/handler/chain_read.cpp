/*
 * Reads this node's own chain for the message handlers, through the engine's state as it is at the
 * call. A missing state, store or latest block comes back as an Error, so callers need no null
 * checks, while a height without a stored hash is an ok result holding nothing.
 */
#include "node/handler/chain_read.hpp"

#include "core/interfaces/block_store.hpp"
#include "core/interfaces/chain_state.hpp"

namespace tevrin::node::handler {

using core::sys::Error;
using core::sys::Result;

namespace {

// The store pointer is not owned; the caller has to hold the state for as long as it uses it.
Result<core::interfaces::BlockStore*> StoreOf(const core::interfaces::ChainStatePtr& state) {
    core::interfaces::BlockStore* store = state ? state->BlockStore() : nullptr;
    if (store == nullptr) return Error("block store is not ready");
    return store;
}

}  // namespace

Result<core::interfaces::BlockPtr> ReadLatestBlock(core::interfaces::BlockChain& chain) {
    core::interfaces::ChainStatePtr state = chain.State();
    if (!state) return Error("chain state is not ready");
    TEVRIN_ASSIGN_OR_RETURN(core::interfaces::BlockPtr latest, state->ReadLastestBlockHeadAndMeta());
    // An ok result can still carry a null block, and the handlers dereference the latest block
    // right after checking ok().
    if (!latest) return Error("no latest block");
    return latest;
}

Result<std::optional<core::fields::Bytes32>> ReadStoredHash(core::interfaces::BlockChain& chain,
                                                            uint64_t height) {
    core::interfaces::ChainStatePtr state = chain.State();  // kept alive while its store is read
    TEVRIN_ASSIGN_OR_RETURN(core::interfaces::BlockStore * store, StoreOf(state));
    return store->ReadBlockHashByHeight(height);
}

Result<core::sys::Bytes> ReadStoredBlock(core::interfaces::BlockChain& chain, uint64_t height) {
    core::interfaces::ChainStatePtr state = chain.State();
    TEVRIN_ASSIGN_OR_RETURN(core::interfaces::BlockStore * store, StoreOf(state));
    TEVRIN_ASSIGN_OR_RETURN(auto stored, store->ReadBlockBytesByHeight(height, 0));
    return std::move(stored.second);
}

}  // namespace tevrin::node::handler
