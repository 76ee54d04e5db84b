// TxGroup: one ordered set of pooled transactions, highest fee purity first, with a lookup by hash.
// Built by MemTxPool (two of them: diamond-creating transactions and all others); each operation takes
// the group's own lock, so any thread may call it. The pool's lock is always taken before this one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "core/actions/diamond_actions.hpp"
#include "core/fields/amount.hpp"
#include "core/fields/bytes_n.hpp"
#include "core/interfaces/transaction.hpp"

namespace tevrin::miner::memtxpool {

// One pooled transaction and its place in the group's list.
struct TxItem {
    core::interfaces::TransactionPtr tx;
    core::fields::Bytes32 hash;  // Hash: without the fee, the pool's key
    uint32_t size = 0;           // bytes
    uint64_t feepurity = 0;
    core::fields::Amount fee;  // breaks ties between equal purities
    // The diamond-creating action (owned by tx) for items of the diamond group; null otherwise.
    const core::actions::Action_4_DiamondCreate* diamond = nullptr;

    TxItem* next = nullptr;  // towards the tail: lower or equal purity
    TxItem* prev = nullptr;  // towards the head: higher or equal purity
};

// Hash, size, fee purity and fee of a transaction; no diamond, not linked.
std::unique_ptr<TxItem> NewTxItem(const core::interfaces::TransactionPtr& tx);

class TxGroup {
  public:
    TxGroup() = default;
    TxGroup(const TxGroup&) = delete;
    TxGroup& operator=(const TxGroup&) = delete;

    // Links the item in by fee purity; false (and the item is dropped) when its hash is already held.
    bool Add(std::unique_ptr<TxItem> item);
    // The transaction held under a hash, or null.
    core::interfaces::TransactionPtr Find(const core::fields::Bytes32& hash) const;
    // Unlinks the item with that hash and gives it; null when none is held.
    std::unique_ptr<TxItem> RemoveByTxHash(const core::fields::Bytes32& hash);
    // Empties the group.
    void Clean();

    int64_t Count() const;
    // Transactions from the head on, as long as `take` accepts the next item; `take` sees each item
    // once, in order, and runs under the group's lock (it must not call back into the group).
    std::vector<core::interfaces::TransactionPtr> CopyFromHead(
        const std::function<bool(const TxItem&)>& take) const;
    // Number of items for which `match` holds; `match` runs under the group's lock.
    size_t CountIf(const std::function<bool(const TxItem&)>& match) const;
    // Fee purity and size of a held item, for the caller's totals; false when none is held.
    bool Peek(const core::fields::Bytes32& hash, uint64_t& feepurity, uint32_t& size) const;

  private:
    void Unlink(TxItem* item);

    mutable std::mutex itemsLocker;  // guards Head, Tail, items, lastOfPurity and every item's links
    TxItem* Head = nullptr;          // highest fee purity
    TxItem* Tail = nullptr;          // lowest fee purity
    std::unordered_map<core::fields::Bytes32, std::unique_ptr<TxItem>> items;  // owns the items
    std::map<uint64_t, TxItem*> lastOfPurity;  // fee purity -> the tail-most item of that purity
};

}  // namespace tevrin::miner::memtxpool
