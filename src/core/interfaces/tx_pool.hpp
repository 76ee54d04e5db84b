// The interface of the pool of pending transactions. Thread-safe.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/fields/bytes_n.hpp"
#include "core/interfaces/transaction.hpp"
#include "core/sys/channel.hpp"
#include "core/sys/error.hpp"

namespace tevrin::core::interfaces {

class BlockChain;

class TxPool {
public:
    virtual ~TxPool() = default;

    // Validates a transaction against the chain and adds it.
    [[nodiscard]] virtual sys::Error AddTx(const TransactionPtr& trs) = 0;
    virtual TransactionPtr CheckTxExist(const Transaction&) { return nullptr; }  // never called
    // A pending transaction by its hash; null when none.
    virtual TransactionPtr CheckTxExistByHash(const fields::Bytes32& hash) = 0;
    // Candidates for the next block in fee-purity order, within a count and a byte size.
    virtual std::vector<TransactionPtr> CopyTxsOrderByFeePurity(uint64_t height, uint32_t count, uint32_t size) = 0;
    virtual std::vector<TransactionPtr> GetDiamondCreateTxs(int64_t limit) = 0;
    // Stops and resumes the transaction-added events.
    virtual void PauseEventSubscribe() = 0;
    virtual void RemoveTxs(const std::vector<TransactionPtr>& txs) = 0;
    // Removes the transactions when the next block is inserted.
    virtual void RemoveTxsOnNextBlockArrive(const std::vector<TransactionPtr>& txs) = 0;
    virtual void RenewalEventSubscribe() = 0;
    virtual void SetAutomaticallyCleanInvalidTransactions(bool) {}  // never called
    virtual void SetBlockChain(BlockChain* chain) = 0;
    virtual void SubscribeOnAddTxSuccess(std::shared_ptr<sys::Channel<TransactionPtr>> channel) = 0;
};

}  // namespace tevrin::core::interfaces
