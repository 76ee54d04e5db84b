/*
 * Keeps transactions in a doubly linked list by falling fee purity, next to a hash map that owns
 * the items and a map that gives the last item of each purity's run. The list and the run map hold
 * raw pointers, so adding and removing must change all three structures under one hold of the
 * lock. Lookups go through the hash map; copying and counting walk the list from the head.
 */
#include "miner/memtxpool/tx_group.hpp"

#include <utility>

namespace tevrin::miner::memtxpool {

using core::interfaces::TransactionPtr;

// The values are read once here and the list is ordered by these stored copies, so an item's
// purity must not change while it is linked. `tx` must not be null.
std::unique_ptr<TxItem> NewTxItem(const TransactionPtr& tx) {
    auto item = std::make_unique<TxItem>();
    item->tx = tx;
    item->hash = tx->Hash();
    item->size = tx->Size();
    item->feepurity = tx->FeePurity();
    item->fee = tx->GetFee();
    return item;
}

namespace {

// Sets the neighbours' links only; the caller moves Head, Tail and the run index. `cur` must
// already be in the list.
void LinkBefore(TxItem* item, TxItem* cur) {
    item->prev = cur->prev;
    item->next = cur;
    if (cur->prev) cur->prev->next = item;
    cur->prev = item;
}

void LinkAfter(TxItem* item, TxItem* cur) {
    item->next = cur->next;
    item->prev = cur;
    if (cur->next) cur->next->prev = item;
    cur->next = item;
}

}  // namespace

bool TxGroup::Add(std::unique_ptr<TxItem> item) {
    std::lock_guard<std::mutex> lock(itemsLocker);
    // Returning here destroys the passed item, so replacing a held transaction means removing the
    // old one first.
    if (items.contains(item->hash)) return false;
    TxItem* n = item.get();
    n->prev = n->next = nullptr;
    // Items of one purity sit together; the index names the tail-most of each run, so finding the
    // place is a map lookup where walking from the tail would visit every lower-purity item.
    auto run = lastOfPurity.find(n->feepurity);
    if (!Head) {
        Head = Tail = n;
        lastOfPurity[n->feepurity] = n;
    } else if (Tail->feepurity >= n->feepurity) {
        // Fees are not compared here, even between equal purities.
        LinkAfter(n, Tail);
        Tail = n;
        // Overwrites the run's entry when the old tail has the same purity, or starts a run for a
        // lower one: after 9, 7 both a new 7 and a new 5 go last.
        lastOfPurity[n->feepurity] = n;
    } else if (run != lastOfPurity.end()) {
        // Only the run's tail-most item is compared by fee.
        TxItem* cur = run->second;
        if (n->fee.MoreThan(cur->fee)) {
            // `cur` stays the last of its run, so the index needs no change here.
            LinkBefore(n, cur);
            if (cur == Head) Head = n;
        } else {
            LinkAfter(n, cur);
            if (cur == Tail) Tail = n;
            run->second = n;
        }
    } else {
        // After the run of the next higher purity, or first when every item is lower.
        auto higher = lastOfPurity.upper_bound(n->feepurity);
        // With runs 9 and 5, a new 7 finds 9 and goes behind its last item; a new 12 finds no
        // higher run and becomes the head.
        if (higher == lastOfPurity.end()) {
            LinkBefore(n, Head);
            Head = n;
        } else {
            LinkAfter(n, higher->second);
            if (higher->second == Tail) Tail = n;
        }
        lastOfPurity.emplace(n->feepurity, n);
    }
    // Moving the owner into the map does not move the item itself, so the links and the run entry
    // set through `n` stay valid.
    items.emplace(n->hash, std::move(item));
    return true;
}

TransactionPtr TxGroup::Find(const core::fields::Bytes32& hash) const {
    std::lock_guard<std::mutex> lock(itemsLocker);
    auto it = items.find(hash);
    return it == items.end() ? nullptr : it->second->tx;
}

// The caller holds the lock and keeps the item alive until this returns.
void TxGroup::Unlink(TxItem* item) {
    // The index is corrected while item->prev is still set. In 9, 7a, 7b, removing 7b makes 7a the
    // last of its run; removing 7a after that erases the entry, which would otherwise point to an
    // item no longer in the list.
    if (auto run = lastOfPurity.find(item->feepurity); run != lastOfPurity.end() && run->second == item) {
        if (item->prev && item->prev->feepurity == item->feepurity) {
            run->second = item->prev;
        } else {
            lastOfPurity.erase(run);
        }
    }
    if (item->prev) {
        item->prev->next = item->next;
    } else {
        Head = item->next;
    }
    if (item->next) {
        item->next->prev = item->prev;
    } else {
        Tail = item->prev;
    }
    item->prev = item->next = nullptr;
}

std::unique_ptr<TxItem> TxGroup::RemoveByTxHash(const core::fields::Bytes32& hash) {
    std::lock_guard<std::mutex> lock(itemsLocker);
    auto it = items.find(hash);
    if (it == items.end()) return nullptr;
    // Ownership is taken out before the erase, so the item outlives its map entry and Unlink can
    // still read it.
    std::unique_ptr<TxItem> item = std::move(it->second);
    items.erase(it);
    Unlink(item.get());
    return item;
}

void TxGroup::Clean() {
    std::lock_guard<std::mutex> lock(itemsLocker);
    Head = Tail = nullptr;
    lastOfPurity.clear();
    items.clear();
}

int64_t TxGroup::Count() const {
    std::lock_guard<std::mutex> lock(itemsLocker);
    return static_cast<int64_t>(items.size());
}

std::vector<TransactionPtr> TxGroup::CopyFromHead(const std::function<bool(const TxItem&)>& take) const {
    std::vector<TransactionPtr> out;
    std::lock_guard<std::mutex> lock(itemsLocker);
    // `take` is asked before the copy, so the first refused item ends the walk and is left out,
    // even if later ones would pass.
    for (const TxItem* cur = Head; cur && take(*cur); cur = cur->next) out.push_back(cur->tx);
    return out;
}

size_t TxGroup::CountIf(const std::function<bool(const TxItem&)>& match) const {
    std::lock_guard<std::mutex> lock(itemsLocker);
    size_t n = 0;
    for (const TxItem* cur = Head; cur; cur = cur->next) n += match(*cur) ? 1 : 0;
    return n;
}

// Both outputs are left untouched when the hash is not held.
bool TxGroup::Peek(const core::fields::Bytes32& hash, uint64_t& feepurity, uint32_t& size) const {
    std::lock_guard<std::mutex> lock(itemsLocker);
    auto it = items.find(hash);
    if (it == items.end()) return false;
    feepurity = it->second->feepurity;
    size = it->second->size;
    return true;
}

}  // namespace tevrin::miner::memtxpool
