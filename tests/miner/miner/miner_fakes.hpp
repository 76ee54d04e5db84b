// Small stand-ins for the block miner's neighbours: an engine whose chain lives in memory (blocks are
// built on the tip with the lowest difficulty and inserted without checks), a pool that hands out a fixed
// list, and a proof-of-work back end that solves at once or holds the work. Each records what it was
// asked; all are thread-safe, since the miner calls them from its own tasks.
#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/blocks/parse_block.hpp"
#include "core/interfaces/block_chain.hpp"
#include "core/interfaces/pow_server.hpp"
#include "core/interfaces/tx_pool.hpp"
#include "core/sys/feed.hpp"
#include "mint/coinbase/coinbase_tx.hpp"
#include "mint/difficulty/constants.hpp"
#include "support/block_builder.hpp"
#include "support/eventually.hpp"
#include "support/mem_chain_state.hpp"

namespace tevrin::miner::fakes {

using core::interfaces::BlockPtr;
using core::interfaces::TransactionPtr;
namespace sys = core::sys;

inline constexpr uint64_t kBlockSpacing = 300;  // seconds between the fake chain's blocks

using tevrin::testing::Eventually;

class FakeChain final : public core::interfaces::BlockChain {
  public:
    // One attempt to insert, recorded whether it succeeds or is made to fail.
    struct Inserted {
        BlockPtr block;
        std::string origin;
    };

    FakeChain(uint64_t tip_height, uint64_t tip_time = tevrin::testing::kTestTimestamp)
        : state_(std::make_shared<tevrin::testing::MemChainState>()) {
        auto tip = tevrin::testing::MakeBlock(tip_height, {mint::coinbase::CreateCoinbaseTx(tip_height)}, {},
                                              tip_time);
        tip->SetDifficulty(mint::difficulty::LowestDifficultyCompact);
        SetTip(tip);
    }

    // Updates tip_ and the state under one lock, so two threads setting tips cannot leave them on
    // different blocks. The mutex is not recursive: callers must not hold it.
    void SetTip(const BlockPtr& block) {
        std::lock_guard<std::mutex> lock(mutex_);
        tip_ = block;
        (void)state_->SetLastestBlockHeadAndMeta(block);
    }
    // Returns a shared pointer, so the block stays alive for the caller even if the tip moves
    // meanwhile.
    BlockPtr Tip() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return tip_;
    }
    // A block on the tip, made the new tip with the given origin mark.
    BlockPtr AdvanceTip(std::string_view origin) {
        BlockPtr tip = Tip();
        auto next = core::blocks::NewEmptyBlock_v1(tip.get(), tip->GetTimestamp() + kBlockSpacing);
        next->Transactions = {mint::coinbase::CreateCoinbaseTx(next->GetHeight())};
        // The list is assigned directly, so the count in the meta has to be set to match it.
        next->SetTransactionCount(1);
        next->SetOriginMark(origin);
        SetTip(next);
        return next;
    }

    // Test controls, set before mining starts.
    std::set<const core::interfaces::Transaction*> refuse;  // candidates block creation rejects
    std::function<void(size_t call)> before_create;         // runs at the start of each creation
    std::deque<std::string> insert_errors;                  // the next inserts fail with these texts
    bool extend_only = false;  // refuse a block that is not built on the tip, as the engine does
    sys::Result<uint64_t> prev288 = sys::Error("no retarget block");

    // Counts creations as they begin, so one still held up in before_create is included.
    size_t Creations() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return creations_;
    }
    std::vector<Inserted> Inserts() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return inserted_;
    }

    sys::Result<core::interfaces::CreatedBlock> CreateNextBlockByValidateTxs(
        const std::vector<TransactionPtr>& candidates) override {
        size_t call;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            call = creations_++;
        }
        // The tip is read only after this call, so a test can move the chain here and the new
        // block will build on the moved tip.
        if (before_create) before_create(call);
        BlockPtr tip = Tip();
        auto block = core::blocks::NewEmptyBlock_v1(tip.get(), tip->GetTimestamp() + kBlockSpacing);
        core::interfaces::CreatedBlock created;
        block->Transactions = {mint::coinbase::CreateCoinbaseTx(block->GetHeight())};
        for (const TransactionPtr& trs : candidates) {
            // Candidates are matched by pointer: another object holding the same transaction is
            // not refused.
            if (refuse.count(trs.get()) != 0) {
                created.rejected.push_back(trs);
                continue;
            }
            block->Transactions.push_back(trs);
            // Only accepted candidates add to the total; the coinbase is left out. With sizes 200
            // and 300 and the second refused, the total is 200.
            created.total_size += trs->Size();
        }
        // Here the coinbase does count: two accepted transfers give 3.
        block->SetTransactionCount(static_cast<uint32_t>(block->Transactions.size()));
        created.block = block;
        return created;
    }

    sys::Error InsertBlock(const BlockPtr& block, std::string_view origin) override {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            inserted_.push_back({block, std::string(origin)});
            if (!insert_errors.empty()) {
                std::string text = insert_errors.front();
                insert_errors.pop_front();
                return sys::Error(text);
            }
            if (extend_only &&
                (block->GetHeight() != tip_->GetHeight() + 1 || block->GetPrevHash() != tip_->Hash())) {
                return sys::Error::Format("block height %d does not extend the tip", block->GetHeight());
            }
        }
        block->SetOriginMark(origin);
        SetTip(block);
        feed_.Send(block);
        return sys::Error();
    }

    sys::Result<uint64_t> ReadPrev288BlockTimestamp(uint64_t) override { return prev288; }
    sys::Result<uint64_t> RollbackToBlockHeight(uint64_t) override { return sys::Error("not in the fake"); }
    sys::Error Start() override { return sys::Error(); }
    core::interfaces::ChainStatePtr State() override { return state_; }
    void SubscribeDiamondOnCreate(std::shared_ptr<sys::Channel<core::stores::DiamondSmelt>>) override {}
    void SubscribeValidatedBlockOnInsert(std::shared_ptr<sys::Channel<BlockPtr>> channel) override {
        feed_.Subscribe(std::move(channel));
    }
    // Every action and transaction passes; to have a candidate turned down, a test puts it in
    // refuse.
    sys::Error ValidateDiamondCreateAction(const core::interfaces::Action&) override { return sys::Error(); }
    sys::Error ValidateTransaction(const TransactionPtr&,
                                   const std::function<void(core::interfaces::ChainState&)>&) override {
        return sys::Error();
    }

  private:
    const std::shared_ptr<tevrin::testing::MemChainState> state_;
    sys::Feed<BlockPtr> feed_;
    mutable std::mutex mutex_;  // guards tip_, creations_, inserted_, insert_errors
    BlockPtr tip_;
    size_t creations_ = 0;
    std::vector<Inserted> inserted_;
};

// Removals are recorded but not carried out: pending stays as it is, so later copies offer the
// same transactions again.
class FakePool final : public core::interfaces::TxPool {
  public:
    // The limits the miner asked for. They are kept for tests to check and are not applied to the
    // list returned.
    struct CopyRequest {
        uint64_t height;
        uint32_t count;
        uint32_t size;
    };

    std::vector<TransactionPtr> pending;  // what every copy gives, set before mining starts

    std::vector<CopyRequest> Copies() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return copies_;
    }
    std::vector<TransactionPtr> Removed() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return removed_;
    }
    std::vector<TransactionPtr> RemovedOnNextBlock() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return removed_on_next_;
    }

    sys::Error AddTx(const TransactionPtr&) override { return sys::Error(); }
    TransactionPtr CheckTxExistByHash(const core::fields::Bytes32&) override { return nullptr; }
    std::vector<TransactionPtr> CopyTxsOrderByFeePurity(uint64_t height, uint32_t count,
                                                        uint32_t size) override {
        std::lock_guard<std::mutex> lock(mutex_);
        copies_.push_back({height, count, size});
        return pending;
    }
    std::vector<TransactionPtr> GetDiamondCreateTxs(int64_t) override { return {}; }
    void PauseEventSubscribe() override {}
    // Appends in call order and keeps duplicates, so a transaction removed twice shows twice.
    void RemoveTxs(const std::vector<TransactionPtr>& txs) override {
        std::lock_guard<std::mutex> lock(mutex_);
        removed_.insert(removed_.end(), txs.begin(), txs.end());
    }
    // Kept in a list of its own, so a test can tell removal at once from removal put off until the
    // next block.
    void RemoveTxsOnNextBlockArrive(const std::vector<TransactionPtr>& txs) override {
        std::lock_guard<std::mutex> lock(mutex_);
        removed_on_next_.insert(removed_on_next_.end(), txs.begin(), txs.end());
    }
    void RenewalEventSubscribe() override {}
    void SetBlockChain(core::interfaces::BlockChain*) override {}
    void SubscribeOnAddTxSuccess(std::shared_ptr<sys::Channel<TransactionPtr>>) override {}

  private:
    mutable std::mutex mutex_;  // guards copies_, removed_, removed_on_next_
    std::vector<CopyRequest> copies_;
    std::vector<TransactionPtr> removed_;
    std::vector<TransactionPtr> removed_on_next_;
};

// Solves every block at once (a nonce of 1), or holds the work until the miner drops it.
class FakePow final : public core::interfaces::PowServer {
  public:
    // Holds the same block object the miner passed in, so after solving its nonce reads 1. The
    // stop handle is kept for tests to look at.
    struct Call {
        BlockPtr block;
        core::interfaces::MiningStopPtr stop;
    };
    explicit FakePow(bool solve) : solve_(solve) {}

    std::vector<Call> Calls() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return calls_;
    }
    size_t Stops() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return stops_;
    }

    // Runs wholly on the caller's thread. When not solving, it records the call and returns
    // without sending, so the miner sees work that stays unfinished.
    void Excavate(const BlockPtr& block, std::shared_ptr<sys::Channel<BlockPtr>> result,
                  const core::interfaces::MiningStopPtr& stop) override {
        {
            // Released before the result is sent, so a receiver or test that calls Calls() is not
            // held up by the delivery.
            std::lock_guard<std::mutex> lock(mutex_);
            calls_.push_back({block, stop});
        }
        if (solve_) {
            // The nonce goes into the caller's own block, not a copy, and no difficulty is
            // checked; the same pointer is sent back.
            block->SetNonce(1);
            block->Fresh();
            result->Send(block);
        }
    }
    // Only counts the request; the stop handles recorded in calls_ are left untouched.
    void StopMining() override {
        std::lock_guard<std::mutex> lock(mutex_);
        ++stops_;
    }

  private:
    // Never changes after construction, so Excavate reads it without the lock.
    const bool solve_;
    mutable std::mutex mutex_;  // guards calls_, stops_
    std::vector<Call> calls_;
    size_t stops_ = 0;
};

}  // namespace tevrin::miner::fakes
