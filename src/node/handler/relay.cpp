// The relay messages 7 to 10: new transactions, new blocks, and the pool of a freshly connected peer.
#include <time.h>

#include <string>
#include <thread>

#include "core/blocks/parse_block.hpp"
#include "core/sys/output.hpp"
#include "core/transactions/dispatch.hpp"
#include "node/handler/chain_read.hpp"
#include "node/handler/data_handlers.hpp"
#include "node/handler/message_types.hpp"

namespace tevrin::node::handler {

using core::sys::Bytes;

namespace {

// Month/day hours:minutes:seconds in local time.
std::string LocalTimeText(uint64_t timestamp) {
    // localtime_r fills the caller's own struct, so handlers on several threads do not share a
    // buffer. tm_mon counts from 0, hence the + 1: January prints as 01.
    const time_t seconds = static_cast<time_t>(timestamp);
    struct tm local {};
    localtime_r(&seconds, &local);
    return core::sys::Sprintf("%02d/%02d %02d:%02d:%02d", local.tm_mon + 1, local.tm_mday, local.tm_hour,
                              local.tm_min, local.tm_sec);
}

}  // namespace

// A transaction that does not parse, or whose key the node already knows, is dropped without an
// answer. A new one is noted as known to the sender before it goes to the pool.
void DataHandlers::GetTransactionSubmit(core::interfaces::P2PManager& node, core::interfaces::TxPool* pool,
                                        const PeerPtr& peer, ByteView body) {
    // Held from the check to the end of AddTx, so two copies arriving together are handled one
    // after the other.
    std::lock_guard lock(tx_submit_mutex_);
    if (pool == nullptr) return;
    auto parsed = core::transactions::ParseTransaction(body, 0);
    if (!parsed.ok()) return;
    const core::interfaces::TransactionPtr& trs = parsed->first;
    const std::string key = trs->HashWithFee().ToText();
    if (node.CheckKnowledge(core::interfaces::kKnowledgeTx, key)) return;
    peer->AddKnowledge(core::interfaces::kKnowledgeTx, key);
    // The node's own knowledge is recorded by the broadcast that follows the pool's acceptance.
    (void)pool->AddTx(trs);
}

// Only a block exactly one above the latest stored block is inserted. A higher one starts a sync
// from its sender, and one at or below the stored height ends the connection.
void DataHandlers::GetBlockDiscover(core::interfaces::P2PManager& node, BlockChain& chain,
                                    const PeerPtr& peer, ByteView body) {
    // Held through the insertion, so a second copy arriving meanwhile waits and then finds the key
    // known if the first was inserted.
    std::lock_guard lock(block_discover_mutex_);
    // The part without transactions is enough for the hash, so a block already known is dropped
    // before its transactions are parsed.
    core::sys::Result<core::blocks::ParsedBlock> head = core::blocks::ParseExcludeTransactions(body, 0);
    if (!head.ok() || !head->first) return;
    const std::string key = head->first->Hash().ToText();
    if (node.CheckKnowledge(core::interfaces::kKnowledgeBlock, key)) return;
    peer->AddKnowledge(core::interfaces::kKnowledgeBlock, key);
    core::sys::Result<core::blocks::ParsedBlock> parsed = core::blocks::ParseBlock(body, 0);
    if (!parsed.ok() || !parsed->first) return;
    const core::interfaces::BlockPtr& block = parsed->first;
    core::sys::Result<core::interfaces::BlockPtr> latest = ReadLatestBlock(chain);
    if (!latest.ok()) return;
    const uint64_t own_height = (*latest)->GetHeight();
    const uint64_t height = block->GetHeight();
    NoteAnnounced(peer, height, /*raise_only=*/true);

    PeerVoice voice(lines_, peer);
    // With block 100 as the latest, block 103 cannot be attached because 101 and 102 are absent,
    // so hashes are requested from height 100. Block 101 goes on to the insertion.
    if (height > own_height + 1) {
        voice.Printf("need height %d but got %d, sync the new blocks ...\n", own_height + 1, height);
        MsgParseSendRequestBlockHashList(peer, kDiscoverHashListCount, own_height);
        return;
    }
    if (height <= own_height) {
        peer->Disconnect();
        return;
    }
    voice.Printf("discover new block height: %d, txs: %d, hash: %s, time: %s, try to inserting ... ", height,
                 block->GetCustomerTransactionCount(), block->Hash().ToHex(),
                 LocalTimeText(block->GetTimestamp()));
    // On an error the key stays out of the node's knowledge, so the same block from another peer
    // is tried again, and the sender is not credited with a delivery.
    if (core::sys::Error err = chain.InsertBlock(block, core::interfaces::kOriginDiscover)) {
        voice.Print("\n" + err.text() + "\n");
        return;
    }
    voice.Print("ok.\n");
    NoteDelivered(peer, 1);
    // Known only once inserted: a copy with a damaged body must not make the good copy look known.
    node.AddKnowledge(core::interfaces::kKnowledgeBlock, key);
}

// Sends the pool in batches of serialized transactions laid end to end, which GetTxDatas takes
// apart again on the receiving side.
void DataHandlers::GetRequestTxDatas(core::interfaces::TxPool* pool, const PeerPtr& peer) {
    {
        // The flag is tested and set under one lock, so two requests at the same time cannot both
        // pass. It is set before the pool is checked, so a request that finds no pool counts as
        // the answered one too.
        std::lock_guard lock(peers_mutex_);
        PeerSync& entry = EntryLocked(peer);
        if (entry.pool_answered) return;  // once per connection
        entry.pool_answered = true;
    }
    if (pool == nullptr) return;
    // Answers to different peers take turns, pauses included. peers_mutex_ is already released, so
    // the other handlers do not wait for this sending.
    std::lock_guard lock(pool_answer_mutex_);
    const std::vector<core::interfaces::TransactionPtr> copied =
        pool->CopyTxsOrderByFeePurity(kPoolCopyHeight, 0, kPoolCopySizeLimit);
    Bytes batch;
    // False when the peer is gone: the rest would go nowhere.
    auto send_batch = [&]() {
        // SendDataMsg returns an error that tests true on failure, hence the negation.
        const bool sent = !peer->SendDataMsg(kMsgPoolTransactions, batch);
        batch.clear();
        if (sent) std::this_thread::sleep_for(tuning_.PoolBatchPause);
        return sent;
    };
    for (size_t position = 0; position < copied.size(); ++position) {
        core::sys::Result<Bytes> bytes = copied[position]->Serialize();
        // A transaction that cannot be serialized, or is too large for a batch by itself, is left
        // out and the rest still go.
        if (!bytes.ok() || bytes->size() > tuning_.PoolBatchBytesMax) continue;
        // The batch is sent before it would pass the limit: with a limit of 1000 bytes, 900
        // waiting and 200 to add, the 900 go first and the 200 begin the next batch.
        if (!batch.empty() && batch.size() + bytes->size() > tuning_.PoolBatchBytesMax && !send_batch())
            return;
        batch.insert(batch.end(), bytes->begin(), bytes->end());
        // The first transaction goes out alone, so the peer gets something at once. The position
        // also counts skipped transactions; when one falls on a multiple, the batch simply waits
        // for the next multiple, the size limit or the end.
        if ((position == 0 || position % kPoolBatchEvery == 0) && !send_batch()) return;
    }
    if (!batch.empty()) (void)peer->SendDataMsg(kMsgPoolTransactions, batch);
}

void DataHandlers::GetTxDatas(core::interfaces::TxPool* pool, const PeerPtr& peer, ByteView body) {
    if (pool == nullptr) return;
    {
        // Taken only from the peer asked, while its answer keeps coming.
        std::lock_guard lock(peers_mutex_);
        auto it = peers_.find(PeerKey(peer));
        const Clock::time_point now = Now();
        // Without a window, or after its end, the whole message is ignored before anything is
        // parsed.
        if (it == peers_.end() || !it->second.pool_window_end || *it->second.pool_window_end < now) return;
        // Each accepted message moves the end forward, so a long answer may take longer than one
        // window as long as no gap between messages does.
        it->second.pool_window_end = now + tuning_.PoolAnswerWindow;
    }
    uint32_t seek = 0;
    while (seek < body.size()) {
        auto parsed = core::transactions::ParseTransaction(body, seek);
        // Transactions lie end to end without separators, so after one that fails to parse the
        // start of the next is unknown. Those already added stay in the pool.
        if (!parsed.ok()) return;
        // Marked before the pool takes it, so that the broadcast its acceptance starts is skipped;
        // transactions from other senders are broadcast as usual meanwhile.
        const std::string key = parsed->first->HashWithFee().ToText();
        QuietTx(key);
        // A refused transaction starts no broadcast, so its mark is taken back and cannot silence
        // a later one.
        if (pool->AddTx(parsed->first)) UnquietTx(key);
        seek = parsed->second;
    }
}

}  // namespace tevrin::node::handler
