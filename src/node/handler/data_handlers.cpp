// DataHandlers: the peer table of the sync, the requests this node sends, the moving on of a sync that
// a peer let down, and the marks of pool-batch transactions.
#include "node/handler/data_handlers.hpp"

#include <algorithm>

#include "core/fields/varuint.hpp"
#include "core/sys/output.hpp"
#include "node/handler/chain_read.hpp"
#include "node/handler/message_types.hpp"

namespace tevrin::node::handler {

namespace {

// Beyond this the oldest request is forgotten, and an answer to it then counts as unsolicited.
constexpr size_t kBlocksAskedMax = 8;  // unanswered blocks requests remembered per peer

}  // namespace

DataHandlers::DataHandlers(HandlerTuning tuning)
    : tuning_(std::move(tuning)),
      lines_(PeerLinesTuning{tuning_.PeerLinesBurst, tuning_.PeerLinesPerSecond, tuning_.PeerLinesDropAfter,
                             tuning_.Now}) {}

void DataHandlers::NoteDelivered(const PeerPtr& peer, uint64_t blocks) const {
    if (blocks > 0 && delivery_notice_) delivery_notice_(peer, blocks);
}

// The request throttle and the pool answer window both read this clock, so a test that replaces it
// controls both.
Clock::time_point DataHandlers::Now() const { return tuning_.Now ? tuning_.Now() : Clock::now(); }

// The caller must hold peers_mutex_ and may use the reference only while holding it, since other
// threads erase entries.
DataHandlers::PeerSync& DataHandlers::EntryLocked(const PeerPtr& peer) {
    auto it = peers_.find(PeerKey(peer));
    if (it != peers_.end()) return it->second;
    // Peers that went without a notice leave expired keys; they go when a new peer comes.
    std::erase_if(peers_, [](const auto& entry) { return entry.first.expired(); });
    return peers_[PeerKey(peer)];
}

// With 120 noted, an announcement of 118 leaves 120 in place if raise_only is set and replaces it
// otherwise.
void DataHandlers::NoteAnnounced(const PeerPtr& peer, uint64_t height, bool raise_only) {
    std::lock_guard lock(peers_mutex_);
    PeerSync& entry = EntryLocked(peer);
    if (!raise_only || !entry.announced || *entry.announced < height) entry.announced = height;
}

void DataHandlers::MsgParseSendRequestBlocks(const PeerPtr& peer, uint64_t start) {
    PeerVoice(lines_, peer).Printf("sync blocks from peer %s: %d... ", peer->Describe(), start);
    {
        std::lock_guard lock(peers_mutex_);
        std::vector<uint64_t>& asked = EntryLocked(peer).blocks_asked;
        if (asked.size() >= kBlocksAskedMax) asked.erase(asked.begin());
        asked.push_back(start);
    }
    (void)peer->SendDataMsg(kMsgBlocksRequest, core::fields::VarUint8(start).Serialize());
}

bool DataHandlers::MsgParseSendRequestBlockHashList(const PeerPtr& peer, uint8_t count, uint64_t height) {
    return SendHashListRequest(peer, count, height, /*throttled=*/true, /*follow_up=*/false);
}

bool DataHandlers::SendHashListRequest(const PeerPtr& peer, uint8_t count, uint64_t height, bool throttled,
                                       bool follow_up) {
    // Held from the throttle check to the send; otherwise two threads could both find the interval
    // over and both send. peers_mutex_ is taken inside it, an order to keep.
    std::lock_guard send_lock(hash_list_send_mutex_);
    const Clock::time_point now = Now();
    // The time of the last request is shared by all peers, so a request to one also holds back
    // throttled requests to the others.
    if (throttled && last_hash_list_request_ && *last_hash_list_request_ + tuning_.HashListThrottle > now) {
        return false;
    }
    // Unthrottled requests set the time as well and so delay the next throttled one.
    last_hash_list_request_ = now;
    {
        std::lock_guard lock(peers_mutex_);
        // One request per peer is outstanding; a new one replaces the old, whose answer is then
        // ignored unless the height is the same.
        EntryLocked(peer).hash_list = HashListAsk{height, follow_up};
    }
    core::sys::Bytes body{count};
    core::fields::VarUint8(height).SerializeTo(body);
    (void)peer->SendDataMsg(kMsgHashListRequest, body);
    return true;
}

void DataHandlers::SendPoolRequest(const PeerPtr& peer) {
    {
        std::lock_guard lock(peers_mutex_);
        // The window opens before the request leaves, so an immediate answer falls inside it.
        EntryLocked(peer).pool_window_end = Now() + tuning_.PoolAnswerWindow;
    }
    (void)peer->SendDataMsg(kMsgPoolRequest, {});
}

void DataHandlers::OnPeerGone(BlockChain& chain, const PeerPtr& peer) {
    lines_.Gone(peer);
    bool waited_on = false;
    {
        std::lock_guard lock(peers_mutex_);
        auto it = peers_.find(PeerKey(peer));
        if (it == peers_.end()) return;
        waited_on = it->second.hash_list.has_value() || !it->second.blocks_asked.empty();
        peers_.erase(it);
    }
    if (waited_on) SyncOnward(chain, nullptr, /*from_failed=*/false, /*advanced=*/false);
}

// Picks the peer to continue with: from, if it is still ahead and has not failed, else the one
// with the highest announced height above this node's.
void DataHandlers::SyncOnward(BlockChain& chain, const PeerPtr& from, bool from_failed, bool advanced) {
    core::sys::Result<core::interfaces::BlockPtr> latest = ReadLatestBlock(chain);
    if (!latest.ok()) return;
    const uint64_t height = (*latest)->GetHeight();

    PeerPtr next;
    {
        std::lock_guard lock(peers_mutex_);
        // Progress gives failed peers another chance. This comes before from is marked, so a peer
        // that failed just now stays excluded.
        if (advanced) {
            for (auto& entry : peers_) entry.second.failed = false;
        }
        if (from && from_failed) EntryLocked(from).failed = true;
        // Starting at the own height rules out peers with nothing new. At height 100 with peers at
        // 120, 130 and a failed one at 150, the peer at 130 is chosen.
        uint64_t best = height;
        for (auto it = peers_.begin(); it != peers_.end();) {
            PeerPtr peer = it->first.lock();
            if (!peer) {
                it = peers_.erase(it);
                continue;
            }
            const PeerSync& entry = it->second;
            // The peer the chain just came from stays first while it has more.
            const bool ahead = !entry.failed && entry.announced && *entry.announced > height;
            if (ahead && peer == from) {
                next = peer;
                break;
            }
            if (ahead && *entry.announced > best) {
                best = *entry.announced;
                next = peer;
            }
            ++it;
        }
    }
    // No known peer is ahead, so the sync rests until a new status or announcement.
    if (!next) return;
    if (height == 0) {
        MsgParseSendRequestBlocks(next, 1);
    } else if (next == from) {
        MsgParseSendRequestBlocks(next, height + 1);
    } else {
        // Another peer may be on another branch: the hash list finds where the chains meet.
        SendHashListRequest(next, kStatusHashListCount, height, /*throttled=*/false, /*follow_up=*/false);
    }
}

// Removes the mark as it reports it, so a second call for the same transaction gives false. The
// key is the hash's text form, which QuietTx and UnquietTx must be given too.
bool DataHandlers::TakeQuietTx(const core::fields::Bytes32& hash_with_fee) {
    const std::string key = hash_with_fee.ToText();
    std::lock_guard lock(quiet_mutex_);
    auto it = quiet_.find(key);
    if (it == quiet_.end()) return false;
    quiet_order_.erase(it->second);
    quiet_.erase(it);
    return true;
}

void DataHandlers::QuietTx(const std::string& key) {
    std::lock_guard lock(quiet_mutex_);
    // A key already marked keeps its old place in the order and is not renewed.
    if (quiet_.count(key) != 0) return;
    quiet_order_.push_back(key);
    quiet_.emplace(key, std::prev(quiet_order_.end()));
    while (quiet_.size() > kQuietTxMarksMax) {
        // The map entry goes first, since its key is read from the front of the order. Both
        // containers must hold the same keys.
        quiet_.erase(quiet_order_.front());
        quiet_order_.pop_front();
    }
}

// Withdraws a mark that was not taken; an unknown key changes nothing.
void DataHandlers::UnquietTx(const std::string& key) {
    std::lock_guard lock(quiet_mutex_);
    auto it = quiet_.find(key);
    if (it == quiet_.end()) return;
    quiet_order_.erase(it->second);
    quiet_.erase(it);
}

}  // namespace tevrin::node::handler
