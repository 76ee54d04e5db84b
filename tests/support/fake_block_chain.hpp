// FakeBlockChain: the block chain engine in memory for the message handlers' tests. It holds a chain of
// blocks from genesis (a MemChainState with its latest block over a FakeBlockStore), inserts a block
// only when it follows the top (height, previous hash, merkle root), rolls back by cutting the chain,
// and records every insert and rollback. Blocks can also be put in place without checks, or stored as
// raw bytes of any size. Guarded by one mutex; handlers on other threads may share it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "core/fields/bytes_n.hpp"
#include "core/interfaces/block_chain.hpp"
#include "support/fake_block_store.hpp"
#include "support/mem_chain_state.hpp"

namespace tevrin::testing {

// Coinbase-only blocks after `prev` (height and hash), dated `timestamp + height`; `salt` makes a
// branch of its own (the coinbase pays test account `salt`).
std::vector<core::interfaces::BlockPtr> ChainAfter(uint64_t prev_height,
                                                   const core::fields::Bytes32& prev_hash, size_t count,
                                                   int salt = 0);

class FakeBlockChain : public core::interfaces::BlockChain {
  public:
    FakeBlockChain();

    // ---- Test controls

    // Puts blocks on top without the insert checks (as if stored before).
    void Put(const std::vector<core::interfaces::BlockPtr>& blocks);
    // Stores `bytes` as the block of the next height under a made-up hash (for answers of any size).
    void PutRaw(core::sys::Bytes bytes);
    uint64_t Height() const;
    core::fields::Bytes32 HashAt(uint64_t height) const;
    core::interfaces::BlockPtr Top() const;
    // Every successful insert: the block's height and its origin mark.
    std::vector<std::pair<uint64_t, std::string>> Inserts() const;
    // The number of blocks of every InsertBlocks call, in call order.
    std::vector<size_t> Batches() const;
    std::vector<uint64_t> Rollbacks() const;
    void FailRollbacks(bool fail);
    // Makes State() give none (a chain that cannot be read).
    void FailState(bool fail);

    // ---- BlockChain

    [[nodiscard]] core::sys::Result<core::interfaces::CreatedBlock> CreateNextBlockByValidateTxs(
        const std::vector<core::interfaces::TransactionPtr>&) override {
        return core::sys::Error("not built");
    }
    [[nodiscard]] core::sys::Error InsertBlock(const core::interfaces::BlockPtr& block,
                                               std::string_view origin) override;
    // Each block in turn as InsertBlock, stopping at the first refused; recorded in Batches.
    [[nodiscard]] core::interfaces::InsertedBlocks InsertBlocks(
        const std::vector<core::interfaces::BlockPtr>& blocks, std::string_view origin) override;
    [[nodiscard]] core::sys::Result<uint64_t> ReadPrev288BlockTimestamp(uint64_t) override {
        return uint64_t{0};
    }
    [[nodiscard]] core::sys::Result<uint64_t> RollbackToBlockHeight(uint64_t height) override;
    [[nodiscard]] core::sys::Error Start() override { return core::sys::Error(); }
    core::interfaces::ChainStatePtr State() override;
    void SubscribeDiamondOnCreate(std::shared_ptr<core::sys::Channel<core::stores::DiamondSmelt>>) override {}
    void SubscribeValidatedBlockOnInsert(
        std::shared_ptr<core::sys::Channel<core::interfaces::BlockPtr>>) override {}
    [[nodiscard]] core::sys::Error ValidateDiamondCreateAction(const core::interfaces::Action&) override {
        return core::sys::Error();
    }
    [[nodiscard]] core::sys::Error ValidateTransaction(
        const core::interfaces::TransactionPtr&,
        const std::function<void(core::interfaces::ChainState&)>&) override {
        return core::sys::Error();
    }

  private:
    struct Stored {
        core::fields::Bytes32 hash;
        core::sys::Bytes bytes;
        core::interfaces::BlockPtr block;
    };
    void AppendLocked(Stored stored);
    // A new state and store holding the chain as it is.
    void RebuildLocked();

    mutable std::mutex mu_;      // guards everything below
    std::vector<Stored> chain_;  // index = height; 0 is genesis
    std::shared_ptr<MemChainState> state_;
    std::shared_ptr<FakeBlockStore> store_;
    std::vector<std::shared_ptr<FakeBlockStore>> old_stores_;  // kept for states still held by readers
    std::vector<std::pair<uint64_t, std::string>> inserts_;
    std::vector<size_t> batches_;
    std::vector<uint64_t> rollbacks_;
    bool fail_rollbacks_ = false;
    bool fail_state_ = false;
};

}  // namespace tevrin::testing
