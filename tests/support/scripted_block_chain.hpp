// ScriptedBlockChain: a block chain engine for tests of its callers. Its root state is an in-memory
// MemChainState with a FakeBlockStore attached; transaction and diamond validation give whatever the
// test programs (success by default) and count the calls; the two feeds are sent by the test. Block
// creation, insertion and rollback are not offered. Program it before other threads use it; the
// validations and the feeds may then be called from any thread.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "core/interfaces/block_chain.hpp"
#include "core/sys/feed.hpp"
#include "support/fake_block_store.hpp"
#include "support/mem_chain_state.hpp"

namespace tevrin::testing {

class ScriptedBlockChain : public core::interfaces::BlockChain {
  public:
    ScriptedBlockChain();

    // ---- Test controls

    // The answer of ValidateTransaction, given the transaction and the layer it would be applied to
    // (after the caller's callback ran on it). Empty: success.
    std::function<core::sys::Error(const core::interfaces::TransactionPtr&, core::interfaces::ChainState&)>
        validate_transaction;
    // The answer of ValidateDiamondCreateAction. Empty: success.
    std::function<core::sys::Error(const core::interfaces::Action&)> validate_diamond;

    std::shared_ptr<MemChainState> root = std::make_shared<MemChainState>();
    FakeBlockStore store;

    std::atomic<size_t> transaction_validations{0};
    std::atomic<size_t> diamond_validations{0};
    // Layers that ValidateTransaction handed to the callback and that came back marked as the pool's.
    std::atomic<size_t> in_pool_layers{0};

    // Send on the feeds as the engine does after an insert; return when every subscriber took it.
    void PublishBlock(const core::interfaces::BlockPtr& block) { blocks_.Send(block); }
    void PublishDiamond(const core::stores::DiamondSmelt& diamond) { diamonds_.Send(diamond); }

    // ---- core::interfaces::BlockChain

    [[nodiscard]] core::sys::Result<core::interfaces::CreatedBlock> CreateNextBlockByValidateTxs(
        const std::vector<core::interfaces::TransactionPtr>& candidates) override;
    [[nodiscard]] core::sys::Error InsertBlock(const core::interfaces::BlockPtr& block,
                                               std::string_view origin) override;
    [[nodiscard]] core::sys::Result<uint64_t> ReadPrev288BlockTimestamp(uint64_t height) override;
    [[nodiscard]] core::sys::Result<uint64_t> RollbackToBlockHeight(uint64_t height) override;
    [[nodiscard]] core::sys::Error Start() override { return {}; }
    core::interfaces::ChainStatePtr State() override { return root; }
    void SubscribeDiamondOnCreate(
        std::shared_ptr<core::sys::Channel<core::stores::DiamondSmelt>> channel) override {
        diamonds_.Subscribe(std::move(channel));
    }
    void SubscribeValidatedBlockOnInsert(
        std::shared_ptr<core::sys::Channel<core::interfaces::BlockPtr>> channel) override {
        blocks_.Subscribe(std::move(channel));
    }
    [[nodiscard]] core::sys::Error ValidateDiamondCreateAction(
        const core::interfaces::Action& action) override;
    [[nodiscard]] core::sys::Error ValidateTransaction(
        const core::interfaces::TransactionPtr& trs,
        const std::function<void(core::interfaces::ChainState&)>& before) override;

  private:
    core::sys::Feed<core::interfaces::BlockPtr> blocks_;
    core::sys::Feed<core::stores::DiamondSmelt> diamonds_;
};

}  // namespace tevrin::testing
