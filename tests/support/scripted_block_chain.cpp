/*
 * Answers an engine's callers from the test's script: the two validation calls add one to an
 * atomic counter, then return what the test's function gives, or success if none is set. Creating,
 * inserting and rolling back blocks, and reading the timestamp, give one fixed error. The
 * constructor ties the store to the root state that each transaction validation forks.
 */
#include "support/scripted_block_chain.hpp"

#include <gtest/gtest.h>

namespace tevrin::testing {

using core::sys::Error;

namespace {
const char kNotOffered[] = "not offered by the scripted block chain";
}

ScriptedBlockChain::ScriptedBlockChain() {
    if (Error err = root->SetBlockStore(&store)) ADD_FAILURE() << err.text();
}

core::sys::Result<core::interfaces::CreatedBlock> ScriptedBlockChain::CreateNextBlockByValidateTxs(
    const std::vector<core::interfaces::TransactionPtr>&) {
    return Error(kNotOffered);
}

Error ScriptedBlockChain::InsertBlock(const core::interfaces::BlockPtr&, std::string_view) {
    return Error(kNotOffered);
}

core::sys::Result<uint64_t> ScriptedBlockChain::ReadPrev288BlockTimestamp(uint64_t) {
    return Error(kNotOffered);
}

core::sys::Result<uint64_t> ScriptedBlockChain::RollbackToBlockHeight(uint64_t) { return Error(kNotOffered); }

Error ScriptedBlockChain::ValidateDiamondCreateAction(const core::interfaces::Action& action) {
    diamond_validations += 1;
    return validate_diamond ? validate_diamond(action) : Error();
}

Error ScriptedBlockChain::ValidateTransaction(
    const core::interfaces::TransactionPtr& trs,
    const std::function<void(core::interfaces::ChainState&)>& before) {
    transaction_validations += 1;
    auto layer = root->Fork();
    if (!layer.ok()) return layer.error();
    if (before) before(**layer);
    // Read after the callback, which is what may mark the layer.
    if ((*layer)->IsInMemTxPool()) in_pool_layers += 1;
    return validate_transaction ? validate_transaction(trs, **layer) : Error();
}

}  // namespace tevrin::testing
