/*
 * Holds waiting transactions in two groups, one for those that create diamonds and one for the
 * rest, and hands out copies of the lists. AddTx checks a transaction against the attached chain
 * before pooling it, so SetBlockChain has to come first. Start runs three threads: one removes the
 * transactions of arriving blocks, one empties the diamond group on a diamond event, and one looks
 * for transactions to drop with the next block. changeLock guards the counters, which cover the
 * simple group only, and the list of deferred removals.
 */
#include "miner/memtxpool/mem_tx_pool.hpp"

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>

#include "core/actions/diamond_actions.hpp"
#include "core/fields/amount.hpp"
#include "core/interfaces/block_store.hpp"
#include "core/interfaces/chain_state.hpp"
#include "core/stores/balance.hpp"
#include "core/sys/clock.hpp"
#include "core/sys/output.hpp"
#include "core/sys/sprintf.hpp"
#include "core/transactions/transaction_0_coinbase.hpp"
#include "mint/blockchain/block_limits.hpp"

namespace tevrin::miner::memtxpool {

using core::interfaces::BlockPtr;
using core::interfaces::ChainState;
using core::interfaces::TransactionPtr;
using core::sys::Error;

namespace {

// The kind-4 action the transaction carries (the last one when several); null when none.
const core::actions::Action_4_DiamondCreate* DiamondOf(const core::interfaces::Transaction& trs) {
    const core::actions::Action_4_DiamondCreate* found = nullptr;
    for (const auto& action : trs.GetActions()) {
        if (action->Kind() != core::actions::Action_4_DiamondCreate::kKind) continue;
        if (auto* d = dynamic_cast<const core::actions::Action_4_DiamondCreate*>(action.get())) found = d;
    }
    return found;
}

// Refuses the fee when the main address holds less than it; `format` takes the address, the fee and
// the balance.
Error CheckFeeBalance(ChainState& state, const core::interfaces::Transaction& trs, std::string_view format) {
    const core::fields::Bytes21 address = trs.GetAddress();
    TEVRIN_ASSIGN_OR_RETURN(auto balance, state.Balance(address));
    const core::fields::Amount fee = trs.GetFee();
    // A fee equal to the balance passes: 100 held covers a fee of 100 but not 101. An address
    // without a balance record is refused whatever the fee, and reported as holding a default
    // amount.
    if (balance && !balance->Tevrin.LessThan(fee)) return {};
    const core::fields::Amount held = balance ? balance->Tevrin : core::fields::Amount{};
    const std::string raw_address(reinterpret_cast<const char*>(address.bytes.data()), address.bytes.size());
    return Error::Format(format, raw_address, fee.ToFinString(), held.ToFinString());
}

}  // namespace

MemTxPool::MemTxPool(MemTxPoolConfig config)
    : config_(std::move(config)),
      automaticallyCleanInvalidTransactions(config_.automaticallyCleanInvalidTransactions),
      newDiamondCreateCh(
          std::make_shared<core::sys::Channel<core::stores::DiamondSmelt>>(kEventQueueCapacity)),
      newBlockOnInsertCh(std::make_shared<core::sys::Channel<BlockPtr>>(kEventQueueCapacity)),
      isBanEventSubscribe(config_.isBanEventSubscribe) {}

MemTxPool::~MemTxPool() {
    // Closed channels end the feed tasks and make the engine's feeds drop them.
    newBlockOnInsertCh->Close();
    newDiamondCreateCh->Close();
    std::lock_guard<std::mutex> lock(start_mutex_);
    // The feed tasks end on their closed channels; the cleaning task waits on its stop token
    // instead, and this request wakes it. All three use the pool's members, so they are joined
    // before those are destroyed.
    clean_task_.request_stop();
    if (clean_task_.joinable()) clean_task_.join();
    if (block_task_.joinable()) block_task_.join();
    if (diamond_task_.joinable()) diamond_task_.join();
}

int64_t MemTxPool::Now() const { return config_.now ? config_.now() : core::sys::UnixNow(); }

Error MemTxPool::AddTx(const TransactionPtr& trs) {
    // A coinbase has no fee, purity or timestamp to ask for.
    if (trs->Type() == core::transactions::Transaction_0_Coinbase::kType) {
        return Error("coinbase tx cannot be added to the tx pool.");
    }
    // Held for writing to the end, so that the limits, the lookup, the validation and the
    // insertion see one state of the pool.
    std::unique_lock<std::shared_mutex> lock(changeLock);

    std::unique_ptr<TxItem> item = NewTxItem(trs);
    core::interfaces::BlockChain* chain = blockchain.load();
    if (!chain) return Error("[MemTxPool] blockchain is not be set.");
    // A clock below zero counts as 0. Cast directly, -1 would become 18446744073709551615 and let
    // every timestamp through.
    if (trs->GetTimestamp() > static_cast<uint64_t>(std::max<int64_t>(Now(), 0))) {
        return Error("tx timestamp cannot more than now.");
    }
    // A limit of 0 means no limit. With maxcount 100, a pool counting 99 takes one more and a pool
    // counting 100 refuses.
    if (config_.maxcount != 0 && txTotalCount + 1 > config_.maxcount) {
        return Error::Format("Tx pool max count %d and too mach.", config_.maxcount);
    }
    if (config_.maxsize != 0 && txTotalSize + item->size > config_.maxsize) {
        return Error::Format("Tx pool max size %d and overflow size.", config_.maxsize);
    }

    item->diamond = DiamondOf(*trs);
    const bool is_diamond = item->diamond != nullptr;
    TxGroup& group = is_diamond ? diamondCreateTxGroup : simpleTxGroup;
    const core::fields::Bytes32 hash = item->hash;
    const uint32_t size = item->size;

    uint64_t old_feepurity = 0;
    uint32_t old_size = 0;
    const bool replacing = group.Peek(hash, old_feepurity, old_size);
    if (replacing) {
        // Equal purity is refused as well: against a pooled 50, a new 50 is turned away and 51
        // goes on.
        if (old_feepurity >= item->feepurity) {
            return Error::Format("already exist tx %s and fee purity more than or equal the new one.",
                                 hash.ToHex());
        }
        if (is_diamond) {
            core::interfaces::ChainStatePtr state = chain->State();
            if (!state) return Error("[MemTxPool] blockchain has no state.");
            TEVRIN_TRY(
                CheckFeeBalance(*state, *trs, "fee address balance %s need not less than %s but got %s."));
        }
    }

    if (is_diamond) {
        // A replacement keeps its slot: the same hash carries the same diamond number.
        const uint32_t number = item->diamond->Number.value;
        if (!replacing && group.CountIf([number](const TxItem& it) {
                return it.diamond->Number.value == number;
            }) >= kMaxDiamondCandidatesPerNumber) {
            return Error::Format(
                "diamond create tx %s refused: the pool already holds %d candidates of diamond number %d.",
                hash.ToHex(), kMaxDiamondCandidatesPerNumber, number);
        }
        TEVRIN_TRY(CheckDiamondCreate(*item));
    } else {
        TEVRIN_TRY(chain->ValidateTransaction(trs, [](ChainState& state) { state.SetInMemTxPool(true); }));
    }

    // Only a transaction that passed validation takes the place of the pooled one.
    if (replacing && group.RemoveByTxHash(hash) && !is_diamond) {
        // A diamond is removed by the condition above but skips this block, because the counters
        // never included it. For a simple transaction, replacing 300 bytes with 320 raises the
        // total by 20 once the new size is added.
        txTotalCount -= 1;
        txTotalSize -= old_size;
    }
    // Built before the item is moved into its group, since the text reads the item's diamond. A
    // replacement gets no line.
    std::string line;
    if (!replacing) {
        line = is_diamond ? core::sys::Sprintf("memtxpool add diamond create tx: %s , diamond: %d %s",
                                               hash.ToHex(), item->diamond->Number.value,
                                               std::string(item->diamond->Diamond.bytes.begin(),
                                                           item->diamond->Diamond.bytes.end()))
                          : "memtxpool add tx: " + hash.ToHex();
    }
    if (!group.Add(std::move(item))) core::sys::Fatal("[MemTxPool] a removed hash is still in its group");
    if (!is_diamond) {
        txTotalCount += 1;
        txTotalSize += size;
    }

    if (!isBanEventSubscribe) addTxSuccess.Send(trs);
    if (!replacing) core::sys::PrintLine(line);
    return {};
}

// AddTx calls this with the write lock held and after finding the chain set, so the pointer is not
// tested here. The first failed test decides the error text; the chain's own validation of the
// diamond action comes last.
Error MemTxPool::CheckDiamondCreate(const TxItem& item) {
    const std::string hex = item.hash.ToHex();
    core::interfaces::BlockChain* chain = blockchain.load();
    core::interfaces::ChainStatePtr state = chain->State();
    if (!state) return Error("[MemTxPool] blockchain has no state.");
    core::interfaces::BlockStore* store = state->BlockStore();
    if (!store) return Error("[MemTxPool] blockchain has no block store.");

    TEVRIN_ASSIGN_OR_RETURN(const bool stored, store->TransactionIsExist(item.hash));
    if (stored) return Error::Format("diamond create tx %s is exist in blockchain.", hex);
    if (item.tx->GetTimestamp() > static_cast<uint64_t>(std::max<int64_t>(Now(), 0))) {
        return Error::Format("diamond create tx %s timestamp cannot more than now.", hex);
    }
    if (item.feepurity < mint::blockchain::MinimalFeePurity) {
        return Error::Format("diamond create tx %s handling fee is too low for miners to accept.", hex);
    }
    auto verified = item.tx->VerifyAllNeedSigns();
    if (!verified.ok() || !*verified)
        return Error::Format("diamond create tx %s verify signature error", hex);
    TEVRIN_TRY(CheckFeeBalance(*state, *item.tx,
                               "diamond create tx fee address %s balance need not less than %s but got %s."));
    return chain->ValidateDiamondCreateAction(*item.diamond);
}

TransactionPtr MemTxPool::CheckTxExistByHash(const core::fields::Bytes32& hash) {
    if (TransactionPtr found = diamondCreateTxGroup.Find(hash)) return found;
    return simpleTxGroup.Find(hash);
}

std::vector<TransactionPtr> MemTxPool::CopyTxsOrderByFeePurity(uint64_t height, uint32_t maxcount,
                                                               uint32_t maxsize) {
    std::shared_lock<std::shared_mutex> lock(changeLock);
    std::vector<TransactionPtr> out;
    uint32_t count = 0;
    uint32_t size = 0;  // bytes
    // Height 0 is excluded because 0 is a multiple of every interval and would otherwise count as
    // a diamond height.
    if (height != 0 && height % core::actions::kDiamondHeightInterval == 0 &&
        diamondCreateTxGroup.Count() > 0) {
        // Diamond transactions go first and are not held to the limits.
        out = diamondCreateTxGroup.CopyFromHead([&](const TxItem& it) {
            if (count >= kMaxDiamondTxsPerCopy) return false;
            count += 1;
            size += it.size;
            return true;
        });
    }
    std::vector<TransactionPtr> simple = simpleTxGroup.CopyFromHead([&](const TxItem& it) {
        // Diamonds taken above already count here: with maxcount 10 and 1 diamond, 9 places are
        // left. The sums are done in 64 bits, so that a value near the 32-bit top does not wrap to
        // a small one and pass.
        if (maxcount != 0 && uint64_t{count} + 1 > maxcount) return false;
        if (maxsize != 0 && uint64_t{size} + it.size > maxsize) return false;
        count += 1;
        size += it.size;
        return true;
    });
    out.insert(out.end(), simple.begin(), simple.end());
    return out;
}

std::vector<TransactionPtr> MemTxPool::GetDiamondCreateTxs(int64_t n) {
    std::shared_lock<std::shared_mutex> lock(changeLock);
    int64_t taken = 0;
    return diamondCreateTxGroup.CopyFromHead([&](const TxItem&) {
        if (n > 0 && taken >= n) return false;
        taken += 1;
        return true;
    });
}

void MemTxPool::PauseEventSubscribe() {
    std::unique_lock<std::shared_mutex> lock(changeLock);
    isBanEventSubscribe = true;
}

void MemTxPool::RenewalEventSubscribe() {
    std::unique_lock<std::shared_mutex> lock(changeLock);
    isBanEventSubscribe = false;
}

// Callers hold changeLock for writing; it is not recursive, so it must not be taken again here. A
// hash found in neither group leaves the counters alone, so repeated entries are harmless.
void MemTxPool::RemoveTxsLocked(const std::vector<TransactionPtr>& txs) {
    for (const TransactionPtr& trs : txs) {
        const core::fields::Bytes32 hash = trs->Hash();
        diamondCreateTxGroup.RemoveByTxHash(hash);
        if (std::unique_ptr<TxItem> removed = simpleTxGroup.RemoveByTxHash(hash)) {
            txTotalCount -= 1;
            // The size comes from the pooled item, which is what was added to the total, not from
            // the transaction passed in.
            txTotalSize -= removed->size;
        }
    }
}

void MemTxPool::RemoveTxs(const std::vector<TransactionPtr>& txs) {
    std::unique_lock<std::shared_mutex> lock(changeLock);
    RemoveTxsLocked(txs);
}

void MemTxPool::RemoveTxsOnNextBlockArrive(const std::vector<TransactionPtr>& txs) {
    if (txs.empty()) return;
    std::unique_lock<std::shared_mutex> lock(changeLock);
    // The transactions stay pooled, and can still be copied out, until OnValidatedBlock takes this
    // list.
    removeTxsOnNextBlockArrive.insert(removeTxsOnNextBlockArrive.end(), txs.begin(), txs.end());
}

void MemTxPool::SetAutomaticallyCleanInvalidTransactions(bool on) {
    automaticallyCleanInvalidTransactions = on;
}

// The chain is kept as a plain pointer, so it must stay alive for as long as the pool may use it.
// It must not be null, because the subscriptions call it at once.
void MemTxPool::SetBlockChain(core::interfaces::BlockChain* chain) {
    blockchain = chain;
    chain->SubscribeDiamondOnCreate(newDiamondCreateCh);
    chain->SubscribeValidatedBlockOnInsert(newBlockOnInsertCh);
}

void MemTxPool::SubscribeOnAddTxSuccess(std::shared_ptr<core::sys::Channel<TransactionPtr>> channel) {
    addTxSuccess.Subscribe(std::move(channel));
}

void MemTxPool::Start() {
    std::lock_guard<std::mutex> lock(start_mutex_);
    // Assigning over a running jthread joins the old thread first, and a feed task ends only when
    // its channel closes, so starting twice would hang.
    if (started_) return;
    started_ = true;
    block_task_ = std::jthread([this] {
        while (std::optional<BlockPtr> block = newBlockOnInsertCh->Receive()) OnValidatedBlock(*block);
    });
    diamond_task_ = std::jthread([this] {
        // The event is only a signal: its content is not read, and a single one drops the
        // candidates of every diamond number.
        while (newDiamondCreateCh->Receive()) {
            std::unique_lock<std::shared_mutex> lock(changeLock);
            diamondCreateTxGroup.Clean();
        }
    });
    clean_task_ = std::jthread([this](std::stop_token stop) { CleanLoop(stop); });
}

void MemTxPool::OnValidatedBlock(const BlockPtr& block) {
    // One write lock for both, so that nobody sees the block's transactions gone but the deferred ones
    // still pooled.
    std::unique_lock<std::shared_mutex> lock(changeLock);
    RemoveTxsLocked(block->GetTransactions());
    std::vector<TransactionPtr> deferred;
    // The swap leaves the shared list empty, so an entry is handled with one block and not again
    // with the next.
    deferred.swap(removeTxsOnNextBlockArrive);
    RemoveTxsLocked(deferred);
}

void MemTxPool::CleanLoop(std::stop_token stop) {
    while (!stop.stop_requested()) {
        {
            std::unique_lock<std::mutex> lock(clean_wait_mutex_);
            // The predicate is constantly false, so the wait ends only after the full period or on
            // a stop request, not on a spurious wake-up.
            clean_wait_.wait_for(lock, stop, config_.cleanPeriod, [] { return false; });
        }
        if (stop.stop_requested()) return;
        if (automaticallyCleanInvalidTransactions) DoCleanInvalidTransactions();
    }
}

void MemTxPool::DoCleanInvalidTransactions() {
    std::unique_lock<std::shared_mutex> lock(changeLock);
    core::interfaces::BlockChain* chain = blockchain.load();
    if (!chain) return;
    core::interfaces::ChainStatePtr state = chain->State();
    if (!state) return;
    auto temp = state->Fork();
    if (!temp.ok()) return;

    uint64_t tested = 0;  // bytes
    const std::vector<TransactionPtr> txs = simpleTxGroup.CopyFromHead([&tested](const TxItem& it) {
        // The limit is tested before the size is added, so the last transaction taken may exceed
        // it: with 1 byte left, one of 300 bytes is still tried.
        if (tested > kCleanTestedSizeLimit) return false;
        tested += it.size;
        return true;
    });
    // Each transaction alone against the current state, not after the ones before it.
    for (const TransactionPtr& trs : txs) {
        auto child = (*temp)->Fork();
        // Leaving the loop rather than the method still lets the outer fork be destroyed below.
        if (!child.ok()) break;
        // Removal waits for the next block. The list is filled directly because
        // RemoveTxsOnNextBlockArrive would take changeLock again and deadlock. A transaction
        // listed by two rounds does no harm, since its second removal finds nothing.
        if (trs->WriteinChainState(**child)) removeTxsOnNextBlockArrive.push_back(trs);
        (*child)->Destory();
    }
    (*temp)->Destory();
}

uint64_t MemTxPool::TxTotalCount() const {
    std::shared_lock<std::shared_mutex> lock(changeLock);
    return txTotalCount;
}

uint64_t MemTxPool::TxTotalSize() const {
    std::shared_lock<std::shared_mutex> lock(changeLock);
    return txTotalSize;
}

MemTxPool::Summary MemTxPool::Summarize(size_t max_diamonds) const {
    std::shared_lock<std::shared_mutex> lock(changeLock);
    Summary summary;
    summary.count = txTotalCount;
    summary.size = txTotalSize;
    size_t seen = 0;
    // CountIf serves only as a walk over the group: the callback returns false each time, and the
    // count is dropped. A transaction whose first action is of another kind still uses one of the
    // max_diamonds places, without adding a name.
    diamondCreateTxGroup.CountIf([&](const TxItem& it) {
        if (seen >= max_diamonds) return false;
        seen += 1;
        const auto& actions = it.tx->GetActions();
        using DiamondCreate = core::actions::Action_4_DiamondCreate;
        if (!actions.empty() && actions.front()->Kind() == DiamondCreate::kKind) {
            const auto& name = static_cast<const DiamondCreate&>(*actions.front()).Diamond;
            summary.diamonds.emplace_back(name.bytes.begin(), name.bytes.end());
        }
        return false;
    });
    return summary;
}

}  // namespace tevrin::miner::memtxpool
