// The node's core as the HTTP interfaces see it, in memory, for their unit tests: an engine whose state
// is a MemChainState root with a FakeBlockStore that the test fills with records directly, a backend
// that hands out any engine, and a pool that validates each transaction with the engine, keeps it by
// hash and replaces a pooled one only by a valid one of higher fee purity. The engine validates with
// the real ledger rules on a fork of its state; its other operations fail with "not part of the fake
// engine". Built by a test; every part guards itself, so handlers on
// server threads may use them while the test thread changes the state between requests.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/fields/bytes_n.hpp"
#include "core/interfaces/block_chain.hpp"
#include "core/interfaces/p2p.hpp"
#include "core/interfaces/tx_pool.hpp"
#include "support/fake_block_store.hpp"
#include "support/mem_chain_state.hpp"

namespace tevrin::testing {

class LedgerBlockChain : public core::interfaces::BlockChain {
  public:
    // A root state with the store attached and no newest block.
    LedgerBlockChain();

    std::shared_ptr<MemChainState> root;
    std::shared_ptr<FakeBlockStore> store;

    // Replaces the state that State() hands out (null: the engine has none).
    void SetState(std::shared_ptr<MemChainState> state);

    core::interfaces::ChainStatePtr State() override;
    // The signatures, then the rules applied to a fork of the state at the height after the newest block.
    [[nodiscard]] core::sys::Error ValidateTransaction(
        const core::interfaces::TransactionPtr& trs,
        const std::function<void(core::interfaces::ChainState&)>& before) override;

    [[nodiscard]] core::sys::Result<core::interfaces::CreatedBlock> CreateNextBlockByValidateTxs(
        const std::vector<core::interfaces::TransactionPtr>&) override;
    [[nodiscard]] core::sys::Error InsertBlock(const core::interfaces::BlockPtr&, std::string_view) override;
    [[nodiscard]] core::sys::Result<uint64_t> ReadPrev288BlockTimestamp(uint64_t) override;
    [[nodiscard]] core::sys::Result<uint64_t> RollbackToBlockHeight(uint64_t) override;
    [[nodiscard]] core::sys::Error Start() override;
    void SubscribeDiamondOnCreate(std::shared_ptr<core::sys::Channel<core::stores::DiamondSmelt>>) override {}
    void SubscribeValidatedBlockOnInsert(
        std::shared_ptr<core::sys::Channel<core::interfaces::BlockPtr>>) override {}
    [[nodiscard]] core::sys::Error ValidateDiamondCreateAction(const core::interfaces::Action&) override;

  private:
    std::mutex mu_;  // guards state_
    std::shared_ptr<MemChainState> state_;
};

class ChainBackend : public core::interfaces::Backend {
  public:
    explicit ChainBackend(core::interfaces::BlockChain& chain) : chain_(chain) {}
    std::string AllPeersDescribe() override { return "no peers"; }
    core::interfaces::BlockChain& BlockChain() override { return chain_; }

  private:
    core::interfaces::BlockChain& chain_;
};

class ValidatingTxPool : public core::interfaces::TxPool {
  public:
    explicit ValidatingTxPool(core::interfaces::BlockChain& chain) : chain_(chain) {}

    // Refuses a coinbase, a transaction dated after now, a hash already pooled with an equal or higher
    // fee purity and one that fails validation; the pool is unchanged by every refusal.
    [[nodiscard]] core::sys::Error AddTx(const core::interfaces::TransactionPtr& trs) override;
    core::interfaces::TransactionPtr CheckTxExistByHash(const core::fields::Bytes32& hash) override;
    std::vector<core::interfaces::TransactionPtr> CopyTxsOrderByFeePurity(uint64_t, uint32_t,
                                                                          uint32_t) override;
    std::vector<core::interfaces::TransactionPtr> GetDiamondCreateTxs(int64_t) override { return {}; }
    void PauseEventSubscribe() override {}
    void RemoveTxs(const std::vector<core::interfaces::TransactionPtr>& txs) override;
    void RemoveTxsOnNextBlockArrive(const std::vector<core::interfaces::TransactionPtr>& txs) override;
    void RenewalEventSubscribe() override {}
    void SetBlockChain(core::interfaces::BlockChain*) override {}
    void SubscribeOnAddTxSuccess(
        std::shared_ptr<core::sys::Channel<core::interfaces::TransactionPtr>>) override {}

    size_t Count();

  private:
    core::interfaces::BlockChain& chain_;
    std::mutex mu_;  // guards txs_
    std::map<core::fields::Bytes32, core::interfaces::TransactionPtr> txs_;
};

}  // namespace tevrin::testing
