// The handlers of the ten data messages (chain sync 1 to 6, relay 7 to 10) and the node-wide state they
// share: the hash-list throttle, what this node asked of each peer (answers are taken only from the
// peer asked), each peer's announced height, the peers that failed the sync since it last advanced,
// and the transactions of pool batches that must not be broadcast again.
// What the handlers print about a peer in reaction to its messages goes through that peer's budget of
// printed messages (PeerLines).
// Built once by the backend, which calls the handlers from the network's frame tasks (several at a
// time), the peer notices from connection readers and TakeQuietTx from its broadcast tasks.
//
// Locks: the handlers of messages 3, 5, 7, 8 and 9 and the sending of hash-list requests each hold a
// mutex of their own while they run; `peers_mutex_` and `quiet_mutex_` are taken last, for short
// reads and writes only, and never while the engine, the pool or a peer is called.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/fields/bytes_n.hpp"
#include "core/interfaces/block_chain.hpp"
#include "core/interfaces/p2p.hpp"
#include "core/interfaces/tx_pool.hpp"
#include "core/sys/bytes.hpp"
#include "node/handler/peer_lines.hpp"
#include "node/p2pv2/frame.hpp"

namespace tevrin::node::handler {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

inline constexpr uint8_t kStatusHashListCount = 4;            // hashes below the top asked after a status
inline constexpr uint8_t kDiscoverHashListCount = 8;          // asked when a new block runs ahead
inline constexpr uint8_t kForkHashListCount = 80;             // the deepest fork that can be healed, blocks
inline constexpr uint8_t kHashListDepthMax = 80;              // heights an answer reaches below its top
inline constexpr uint32_t kBlocksPerBatchMax = 1000;          // blocks
inline constexpr uint64_t kBlocksBatchBytesLimit = 0x7FFFFF;  // bytes; the block that passes it is the last
inline constexpr uint32_t kPoolCopySizeLimit = 52428800;      // bytes of a pool answer
inline constexpr uint64_t kPoolCopyHeight = 5;                // a multiple of 5 puts diamond creations first
inline constexpr size_t kPoolBatchEvery = 15;                 // a batch closes at every 15th position
inline constexpr size_t kQuietTxMarksMax = 100000;            // marks of pool-batch transactions kept at most
// Bytes of one pool batch's body at most: the frame's type byte and the message type come on top.
inline constexpr size_t kPoolBatchBytesMax = p2pv2::kFrameLengthMax - 3;

struct HandlerTuning {
    std::chrono::milliseconds HashListThrottle = 180s;  // between the node's hash-list requests
    std::chrono::milliseconds PoolBatchPause = 250ms;   // between two pool batches sent to a peer
    // A pool batch is taken from the peer asked up to this long after the request or its previous batch.
    std::chrono::milliseconds PoolAnswerWindow = 120s;
    size_t PoolBatchBytesMax = kPoolBatchBytesMax;  // bytes
    // What one peer's messages may make this node print (see PeerLines).
    uint32_t PeerLinesBurst = 100;           // messages
    double PeerLinesPerSecond = 10;          // messages a second
    uint32_t PeerLinesDropAfter = 1000;      // messages left out in a row
    std::function<Clock::time_point()> Now;  // the steady clock unless a test sets one
};

class DataHandlers {
  public:
    explicit DataHandlers(HandlerTuning tuning = {});
    DataHandlers(const DataHandlers&) = delete;
    DataHandlers& operator=(const DataHandlers&) = delete;

    using BlockChain = core::interfaces::BlockChain;
    using PeerPtr = core::interfaces::PeerPtr;
    using ByteView = core::sys::ByteView;

    // ---- Chain sync, messages 1 to 6

    // Message 1: answers with this node's status; nothing when the latest block cannot be read.
    void SendStatusToPeer(BlockChain& chain, const PeerPtr& peer);
    // Message 2: drops a peer of another chain or a newer protocol; asks a higher peer for its blocks
    // (an empty node) or for the hashes of its top heights.
    void GetStatus(BlockChain& chain, const PeerPtr& peer, ByteView body);
    // Message 3: answers with the hashes of the asked height and up to 80 heights below it.
    void SendBlockHashList(BlockChain& chain, const PeerPtr& peer, ByteView body);
    // Message 4, taken only as the answer to this node's own request to that peer: asks for the blocks
    // after the top when it matches, rolls back to the lowest matching height, or looks deeper.
    void GetBlockHashList(BlockChain& chain, const PeerPtr& peer, ByteView body);
    // Message 5: answers with up to 1000 stored blocks from the asked height.
    void SendBlocksData(BlockChain& chain, const PeerPtr& peer, ByteView body);
    // Message 6: inserts the blocks with the origin mark "sync" and asks for the next batch.
    void GetBlocksData(core::interfaces::P2PManager& node, core::interfaces::P2PMsgCommunicator& communicator,
                       BlockChain& chain, const PeerPtr& peer, ByteView body);

    // ---- Relay, messages 7 to 10

    // Message 7: gives a transaction the node does not know yet to the pool.
    void GetTransactionSubmit(core::interfaces::P2PManager& node, core::interfaces::TxPool* pool,
                              const PeerPtr& peer, ByteView body);
    // Message 8: inserts a new block at the next height with the origin mark "discover".
    void GetBlockDiscover(core::interfaces::P2PManager& node, BlockChain& chain, const PeerPtr& peer,
                          ByteView body);
    // Message 9, answered once per connection: the pool's transactions in paced batches.
    void GetRequestTxDatas(core::interfaces::TxPool* pool, const PeerPtr& peer);
    // Message 10, taken only from the peer asked (SendPoolRequest) within the answer window: adds the
    // transactions to the pool without broadcasting them again.
    void GetTxDatas(core::interfaces::TxPool* pool, const PeerPtr& peer, ByteView body);

    // ---- Requests

    // Prints the sync line and sends message 5.
    void MsgParseSendRequestBlocks(const PeerPtr& peer, uint64_t start);
    // Sends message 3 unless another hash-list request went out within the throttle time; true when sent.
    bool MsgParseSendRequestBlockHashList(const PeerPtr& peer, uint8_t count, uint64_t height);
    // Sends message 9 and opens the window in which that peer's pool batches are taken.
    void SendPoolRequest(const PeerPtr& peer);

    // ---- Notices

    // A peer went away: a sync waiting on it moves on to another peer.
    void OnPeerGone(BlockChain& chain, const PeerPtr& peer);
    // Set before the first message: told of the blocks inserted from a peer that delivered them first.
    void SetDeliveryNotice(std::function<void(const PeerPtr& peer, uint64_t blocks)> notice) {
        delivery_notice_ = std::move(notice);
    }
    // True (once) when the transaction came in a pool batch and must not be broadcast.
    bool TakeQuietTx(const core::fields::Bytes32& hash_with_fee);

  private:
    struct HashListAsk {
        uint64_t height = 0;
        bool follow_up = false;  // the deeper look after a list without a match; never followed up itself
    };
    // What this node knows of one peer and asked of it.
    struct PeerSync {
        std::optional<uint64_t> announced;     // the height it last showed
        std::optional<HashListAsk> hash_list;  // the hash-list request not yet answered
        std::vector<uint64_t> blocks_asked;    // starts of blocks requests not yet answered
        bool failed = false;                   // failed the sync since it last advanced
        bool pool_answered = false;            // its pool request was answered
        std::optional<Clock::time_point> pool_window_end;
    };
    using PeerKey = std::weak_ptr<core::interfaces::P2PMsgPeer>;
    using PeerTable = std::map<PeerKey, PeerSync, std::owner_less<PeerKey>>;

    Clock::time_point Now() const;
    // The peer's entry, made when missing; caller holds peers_mutex_.
    PeerSync& EntryLocked(const PeerPtr& peer);
    void NoteAnnounced(const PeerPtr& peer, uint64_t height, bool raise_only);
    // Sends message 3 and records it as the peer's outstanding request; `throttled` applies the throttle.
    bool SendHashListRequest(const PeerPtr& peer, uint8_t count, uint64_t height, bool throttled,
                             bool follow_up);
    // Moves the sync on after a batch: marks `from` failed when it failed, clears the marks when the
    // chain advanced, and asks the best peer that announced more than this node has.
    void SyncOnward(BlockChain& chain, const PeerPtr& from, bool from_failed, bool advanced);
    void QuietTx(const std::string& key);
    void UnquietTx(const std::string& key);

    void NoteDelivered(const PeerPtr& peer, uint64_t blocks) const;

    const HandlerTuning tuning_;
    std::function<void(const PeerPtr&, uint64_t)> delivery_notice_;  // set before use, read-only after
    PeerLines lines_;

    std::mutex hash_list_send_mutex_;  // guards last_hash_list_request_; held while message 3 is sent
    std::optional<Clock::time_point> last_hash_list_request_;
    std::mutex hash_list_answer_mutex_;  // held by SendBlockHashList
    std::mutex blocks_answer_mutex_;     // held by SendBlocksData
    std::mutex tx_submit_mutex_;         // held by GetTransactionSubmit
    std::mutex block_discover_mutex_;    // held by GetBlockDiscover
    std::mutex pool_answer_mutex_;       // held by GetRequestTxDatas

    std::mutex peers_mutex_;  // guards peers_, rollback_failed_
    PeerTable peers_;
    bool rollback_failed_ = false;  // a rollback failed; no other is tried in this process

    std::mutex quiet_mutex_;  // guards quiet_order_, quiet_
    std::list<std::string> quiet_order_;
    std::unordered_map<std::string, std::list<std::string>::iterator> quiet_;
};

}  // namespace tevrin::node::handler
