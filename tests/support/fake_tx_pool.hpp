// FakeTxPool: the transaction pool for the handlers' and the backend's tests. It keeps the accepted
// transactions in the order they came, refuses a second copy of one (and whatever the test's rule
// refuses), publishes each accepted one on its transaction-added feed while the events are not
// paused, and gives its contents as the copy for a block. Guarded by one mutex; any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "core/interfaces/tx_pool.hpp"
#include "core/sys/feed.hpp"

namespace tevrin::testing {

struct PoolCopyArgs {
    uint64_t height = 0;
    uint32_t count = 0;
    uint32_t size = 0;
};

class FakeTxPool : public core::interfaces::TxPool {
  public:
    // ---- Test controls

    // Puts transactions in without the events.
    void Preload(const std::vector<core::interfaces::TransactionPtr>& txs);
    // Transactions the rule gives true for are refused.
    void SetRefuse(std::function<bool(const core::interfaces::Transaction&)> refuse);
    std::vector<core::interfaces::TransactionPtr> Contents() const;
    std::vector<PoolCopyArgs> CopyCalls() const;

    // ---- TxPool

    [[nodiscard]] core::sys::Error AddTx(const core::interfaces::TransactionPtr& trs) override;
    core::interfaces::TransactionPtr CheckTxExistByHash(const core::fields::Bytes32& hash) override;
    std::vector<core::interfaces::TransactionPtr> CopyTxsOrderByFeePurity(uint64_t height, uint32_t count,
                                                                          uint32_t size) override;
    std::vector<core::interfaces::TransactionPtr> GetDiamondCreateTxs(int64_t) override { return {}; }
    void PauseEventSubscribe() override;
    void RemoveTxs(const std::vector<core::interfaces::TransactionPtr>&) override {}
    void RemoveTxsOnNextBlockArrive(const std::vector<core::interfaces::TransactionPtr>&) override {}
    void RenewalEventSubscribe() override;
    void SetBlockChain(core::interfaces::BlockChain*) override {}
    void SubscribeOnAddTxSuccess(
        std::shared_ptr<core::sys::Channel<core::interfaces::TransactionPtr>> channel) override;

  private:
    mutable std::mutex mu_;  // guards txs_, refuse_, copies_, paused_
    std::vector<core::interfaces::TransactionPtr> txs_;
    std::function<bool(const core::interfaces::Transaction&)> refuse_;
    std::vector<PoolCopyArgs> copies_;
    bool paused_ = false;
    core::sys::Feed<core::interfaces::TransactionPtr> added_feed_;
};

}  // namespace tevrin::testing
