/*
 * Keeps one vector of stored blocks as the source of truth and mirrors it into a block store and a
 * chain state, which is what readers get from State(). Growing the chain goes through
 * AppendLocked, which updates store, state and vector together; cutting it goes through
 * RebuildLocked, which makes a fresh pair from the vector. Methods ending in Locked expect the
 * caller to hold the mutex already.
 */
#include "support/fake_block_chain.hpp"

#include <gtest/gtest.h>

#include "core/blocks/block_v1.hpp"
#include "core/blocks/merkle.hpp"
#include "core/genesis/genesis.hpp"
#include "support/block_builder.hpp"
#include "support/keys.hpp"

namespace tevrin::testing {

using core::interfaces::BlockPtr;
using core::sys::Error;

std::vector<BlockPtr> ChainAfter(uint64_t prev_height, const core::fields::Bytes32& prev_hash, size_t count,
                                 int salt) {
    std::vector<BlockPtr> out;
    core::fields::Bytes32 prev = prev_hash;
    for (size_t i = 1; i <= count; ++i) {
        const uint64_t height = prev_height + i;
        auto block = MakeBlock(height, {MakeCoinbase(TestAddress(salt))}, prev, kTestTimestamp + height);
        // The next block links to this hash, so every block built here follows the one before it.
        prev = block->HashFresh();
        out.push_back(block);
    }
    return out;
}

FakeBlockChain::FakeBlockChain() {
    BlockPtr genesis = core::genesis::GetGenesisBlock();
    auto bytes = genesis->Serialize();
    EXPECT_TRUE(bytes.ok());
    std::lock_guard lock(mu_);
    chain_.push_back(Stored{genesis->Hash(), bytes.ok() ? *bytes : core::sys::Bytes(), genesis});
    RebuildLocked();
}

void FakeBlockChain::RebuildLocked() {
    // The state is given only a raw pointer to its store, so a replaced store must outlive any
    // state a reader still holds.
    if (store_) old_stores_.push_back(store_);
    store_ = std::make_shared<FakeBlockStore>();
    state_ = std::make_shared<MemChainState>();
    EXPECT_FALSE(state_->SetBlockStore(store_.get()));
    for (size_t height = 0; height < chain_.size(); ++height) {
        store_->PutBlockBytes(height, chain_[height].hash, chain_[height].bytes);
    }
    EXPECT_FALSE(state_->SetLastestBlockHeadAndMeta(chain_.back().block));
}

// The vector's size before the push is the new block's height, so the store write comes first and
// the move out of `stored` last.
void FakeBlockChain::AppendLocked(Stored stored) {
    store_->PutBlockBytes(chain_.size(), stored.hash, stored.bytes);
    EXPECT_FALSE(state_->SetLastestBlockHeadAndMeta(stored.block));
    chain_.push_back(std::move(stored));
}

void FakeBlockChain::Put(const std::vector<BlockPtr>& blocks) {
    std::lock_guard lock(mu_);
    for (const BlockPtr& block : blocks) {
        auto bytes = block->Serialize();
        ASSERT_TRUE(bytes.ok());
        // A failed assertion returns from Put at once; blocks earlier in the list stay in the
        // chain.
        ASSERT_EQ(block->GetHeight(), chain_.size());
        AppendLocked(Stored{block->Hash(), *bytes, block});
    }
}

void FakeBlockChain::PutRaw(core::sys::Bytes bytes) {
    std::lock_guard lock(mu_);
    // A real block stands for the height in the state; the store holds the raw bytes.
    const uint64_t height = chain_.size();
    // With genesis alone the size is 1, so this builds one block of height 1 on the genesis hash.
    BlockPtr block = ChainAfter(height - 1, chain_.back().hash, 1).front();
    AppendLocked(Stored{block->Hash(), std::move(bytes), block});
}

uint64_t FakeBlockChain::Height() const {
    std::lock_guard lock(mu_);
    return chain_.size() - 1;
}

core::fields::Bytes32 FakeBlockChain::HashAt(uint64_t height) const {
    std::lock_guard lock(mu_);
    // A height above the top throws std::out_of_range.
    return chain_.at(height).hash;
}

BlockPtr FakeBlockChain::Top() const {
    std::lock_guard lock(mu_);
    return chain_.back().block;
}

std::vector<std::pair<uint64_t, std::string>> FakeBlockChain::Inserts() const {
    std::lock_guard lock(mu_);
    return inserts_;
}

std::vector<size_t> FakeBlockChain::Batches() const {
    std::lock_guard lock(mu_);
    return batches_;
}

core::interfaces::InsertedBlocks FakeBlockChain::InsertBlocks(const std::vector<BlockPtr>& blocks,
                                                              std::string_view origin) {
    {
        // The lock ends before the base call, which comes back to InsertBlock for each block; that
        // locks the same non-recursive mutex and would deadlock.
        std::lock_guard lock(mu_);
        batches_.push_back(blocks.size());
    }
    return core::interfaces::BlockChain::InsertBlocks(blocks, origin);
}

std::vector<uint64_t> FakeBlockChain::Rollbacks() const {
    std::lock_guard lock(mu_);
    return rollbacks_;
}

void FakeBlockChain::FailRollbacks(bool fail) {
    std::lock_guard lock(mu_);
    fail_rollbacks_ = fail;
}

void FakeBlockChain::FailState(bool fail) {
    std::lock_guard lock(mu_);
    fail_state_ = fail;
}

Error FakeBlockChain::InsertBlock(const BlockPtr& block, std::string_view origin) {
    std::lock_guard lock(mu_);
    // The size is the next free height: with blocks 0 to 4 only height 5 passes. All checks and
    // the serialising come before any change, so a refused block leaves chain and records
    // untouched.
    if (block->GetHeight() != chain_.size()) {
        return Error::Format("Need block height %d but got %d.", chain_.size(), block->GetHeight());
    }
    if (block->GetPrevHash() != chain_.back().hash) return Error("Need block prev hash");
    if (core::blocks::CalculateMrklRoot(block->GetTransactions()) != block->GetMrklRoot()) {
        return Error("Need block mkrl root");
    }
    auto bytes = block->Serialize();
    if (!bytes.ok()) return bytes.error();
    block->SetOriginMark(origin);
    AppendLocked(Stored{block->HashFresh(), *bytes, block});
    inserts_.emplace_back(block->GetHeight(), std::string(origin));
    return Error();
}

core::sys::Result<uint64_t> FakeBlockChain::RollbackToBlockHeight(uint64_t height) {
    std::lock_guard lock(mu_);
    // Recorded before the checks, so failed attempts are listed too.
    rollbacks_.push_back(height);
    if (fail_rollbacks_) return Error("rollback failed");
    if (height >= chain_.size()) return Error("rollback above the top");
    // Rolling back to 3 from a top of 5 keeps four entries, 0 to 3. Rolling back to the top itself
    // cuts nothing but still replaces state and store.
    chain_.resize(height + 1);
    RebuildLocked();
    return height;
}

core::interfaces::ChainStatePtr FakeBlockChain::State() {
    std::lock_guard lock(mu_);
    if (fail_state_) return nullptr;
    return state_;
}

}  // namespace tevrin::testing
