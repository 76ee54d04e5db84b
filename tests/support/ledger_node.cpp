/*
 * Runs real transaction checks over an in-memory ledger, so transactions can be submitted and
 * looked up without a full engine. A transaction given to the pool goes to the chain's
 * ValidateTransaction, which applies it to a throwaway fork of the current state, and is pooled
 * only when that succeeds. The chain and the pool each have their own mutex; AddTx holds the
 * pool's lock while the chain validates, so validation must not call back into the pool.
 */
#include "support/ledger_node.hpp"

#include <gtest/gtest.h>

#include "core/sys/clock.hpp"

namespace tevrin::testing {

using core::sys::Error;
using core::sys::Result;
namespace interfaces = core::interfaces;

namespace {
const Error kNotFaked("not part of the fake engine");
}  // namespace

LedgerBlockChain::LedgerBlockChain()
    : root(std::make_shared<MemChainState>()), store(std::make_shared<FakeBlockStore>()), state_(root) {
    EXPECT_FALSE(root->SetBlockStore(store.get()));
}

void LedgerBlockChain::SetState(std::shared_ptr<MemChainState> state) {
    std::lock_guard lock(mu_);
    state_ = std::move(state);
}

interfaces::ChainStatePtr LedgerBlockChain::State() {
    std::lock_guard lock(mu_);
    return state_;
}

Error LedgerBlockChain::ValidateTransaction(const interfaces::TransactionPtr& trs,
                                            const std::function<void(interfaces::ChainState&)>& before) {
    // The shared pointer is copied out under the lock and keeps the state alive for the fork
    // below, which refers to it by plain pointer; SetState may swap in another state meanwhile.
    std::shared_ptr<MemChainState> current;
    {
        std::lock_guard lock(mu_);
        current = state_;
    }
    if (!current) return Error("no state");
    TEVRIN_ASSIGN_OR_RETURN(const bool signed_ok, trs->VerifyAllNeedSigns());
    if (!signed_ok) return Error("signature check failed");
    std::shared_ptr<MemChainState> child = current->ForkMem();
    // With no newest block to read, the height stays 1; with a newest block at 7 the child works
    // at 8.
    uint64_t height = 1;
    if (Result<interfaces::BlockPtr> tip = current->ReadLastestBlockHeadAndMeta(); tip.ok())
        height = (*tip)->GetHeight() + 1;
    child->SetPendingBlockHeight(height);
    // The hook runs after the height is set and before the rules, so it can adjust the fork they
    // will see.
    if (before) before(*child);
    return trs->WriteinChainState(*child);  // the child is dropped: the state is unchanged
}

Result<interfaces::CreatedBlock> LedgerBlockChain::CreateNextBlockByValidateTxs(
    const std::vector<interfaces::TransactionPtr>&) {
    return kNotFaked;
}
Error LedgerBlockChain::InsertBlock(const interfaces::BlockPtr&, std::string_view) { return kNotFaked; }
Result<uint64_t> LedgerBlockChain::ReadPrev288BlockTimestamp(uint64_t) { return kNotFaked; }
Result<uint64_t> LedgerBlockChain::RollbackToBlockHeight(uint64_t) { return kNotFaked; }
Error LedgerBlockChain::Start() { return kNotFaked; }
Error LedgerBlockChain::ValidateDiamondCreateAction(const interfaces::Action&) { return kNotFaked; }

Error ValidatingTxPool::AddTx(const interfaces::TransactionPtr& trs) {
    if (trs->Type() == 0) return Error("coinbase transactions are not pooled");
    if (static_cast<int64_t>(trs->GetTimestamp()) > core::sys::UnixNow())
        return Error("tx timestamp cannot more than now.");
    std::lock_guard lock(mu_);
    const core::fields::Bytes32 hash = trs->Hash();
    // A pooled copy of purity 5 turns away a new one of 5 but lets one of 6 go on to validation.
    if (auto it = txs_.find(hash); it != txs_.end() && it->second->FeePurity() >= trs->FeePurity()) {
        return Error::Format("already exist tx %s and fee purity more than or equal the new one.",
                             hash.ToHex());
    }
    // A failure returns here, before the map is touched, so a pooled transaction survives a bad
    // replacement.
    TEVRIN_TRY(chain_.ValidateTransaction(trs, nullptr));
    txs_[hash] = trs;
    return {};
}

interfaces::TransactionPtr ValidatingTxPool::CheckTxExistByHash(const core::fields::Bytes32& hash) {
    std::lock_guard lock(mu_);
    auto it = txs_.find(hash);
    return it == txs_.end() ? nullptr : it->second;
}

std::vector<interfaces::TransactionPtr> ValidatingTxPool::CopyTxsOrderByFeePurity(uint64_t, uint32_t,
                                                                                  uint32_t) {
    std::lock_guard lock(mu_);
    std::vector<interfaces::TransactionPtr> out;
    // The order is that of the map, by hash; the arguments neither sort nor limit the result.
    for (const auto& [hash, trs] : txs_) out.push_back(trs);
    return out;
}

void ValidatingTxPool::RemoveTxs(const std::vector<interfaces::TransactionPtr>& txs) {
    std::lock_guard lock(mu_);
    for (const auto& trs : txs) txs_.erase(trs->Hash());
}

void ValidatingTxPool::RemoveTxsOnNextBlockArrive(const std::vector<interfaces::TransactionPtr>& txs) {
    RemoveTxs(txs);
}

size_t ValidatingTxPool::Count() {
    std::lock_guard lock(mu_);
    return txs_.size();
}

}  // namespace tevrin::testing
