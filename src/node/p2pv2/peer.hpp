// One peer connection of the network: the peer's identity once it introduced itself, its proven
// public address, its activity times and removal reasons, its knowledge of blocks and transactions,
// and the sending of frames to it through its own outbox, so that no sender waits for its socket.
// Built by the network (P2P) for every framed connection; shared by the connection's reader, its frame
// tasks, the upkeep loop and the backend. Every member is safe to use from any thread.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "core/interfaces/p2p.hpp"
#include "core/sys/limited_set.hpp"
#include "core/sys/net/conn.hpp"
#include "node/p2pv2/outbox.hpp"
#include "node/p2pv2/topology.hpp"

namespace tevrin::node::p2pv2 {

class P2P;

// The kind-to-keys sets of what one peer is known to have. Shared, not copied, by a peer that
// replaces another with the same ID.
class KnowledgeMap {
  public:
    explicit KnowledgeMap(size_t set_max) : set_max_(set_max) {}
    // True when the key was new for the kind.
    bool Add(std::string_view kind, std::string_view key);
    bool Check(std::string_view kind, std::string_view key) const;

  private:
    const size_t set_max_;
    mutable std::mutex mutex_;  // guards sets_
    std::unordered_map<std::string, std::shared_ptr<core::sys::LimitedSet>> sets_;
};

// The name with control bytes (and the C1 controls in UTF-8) written as \xNN, so that a peer's name
// cannot steer the terminal or forge output lines.
std::string PrintableName(std::string_view name);

class Peer final : public core::interfaces::P2PMsgPeer, public std::enable_shared_from_this<Peer> {
  public:
    // An empty peer (NewEmptyPeer): created and active now, no connection, no ID, no flags.
    Peer(P2P* communicator, core::interfaces::P2PMsgDataHandler* handler);

    // P2PMsgPeer.
    bool AddKnowledge(std::string_view kind, std::string_view key) override;
    bool CheckKnowledge(std::string_view kind, std::string_view key) const override;
    // The name, followed by "(address:port)" when the peer is proven public.
    std::string Describe() const override;
    void Disconnect() override;
    // A data frame: the message type (2 bytes, big-endian) and the body.
    [[nodiscard]] core::sys::Error SendDataMsg(uint16_t type, core::sys::ByteView body) override;

    // Sends the data message only when the key was new for this peer.
    [[nodiscard]] core::sys::Error SendUnawareMsg(uint16_t type, core::sys::ByteView body,
                                                  std::string_view kind, std::string_view key);

    // Queues one frame on the peer's outbox and returns at once. A peer whose outbox would pass its
    // byte limit does not read and is dropped; one that leaves a frame unwritten past the send time-out
    // is dropped by its outbox.
    [[nodiscard]] core::sys::Error SendFrame(uint8_t type, core::sys::ByteView payload);
    // The same for a whole encoded frame shared between peers (broadcasts, pings).
    void QueueFrame(std::shared_ptr<const core::sys::Bytes> frame);
    // Queues bare bytes (the answer to a probe or a find-nodes question); the connection is closed once
    // they are written.
    void SendLastAndClose(core::sys::Bytes bytes);

    // Identity, set once by the introduction; false when the peer already has one.
    bool TakeIdentity(const PeerID& id, const std::string& name);
    bool HasID() const;
    PeerID ID() const;
    std::string Name() const;

    std::optional<core::sys::net::TcpAddr> PublicIpPort() const;
    void SetPublicIpPort(const core::sys::net::TcpAddr& addr);

    void AttachConn(uint64_t connid, core::sys::net::ConnPtr conn);
    uint64_t ConnID() const { return connid_.load(std::memory_order_acquire); }
    core::sys::net::ConnPtr Conn() const;

    core::sys::net::Clock::time_point CreateTime() const { return create_time_; }
    core::sys::net::Clock::time_point ActiveTime() const;
    void Touch();

    // The peer uses the other's knowledge sets from now on.
    void ShareKnowledgeOf(const Peer& other);

    // Its hello exchange is done and it is in the registry; until then its connection is on probation.
    bool Introduced() const { return introduced_.load(); }
    // Blocks this node took from the peer before anyone else delivered them.
    uint64_t BlocksDelivered() const { return blocks_delivered_.load(); }
    void NoteBlocksDelivered(uint64_t count) { blocks_delivered_.fetch_add(count); }

    // Connect and disconnect lines and handler calls; never called with the peer-change lock held.
    // A peer whose disconnection was reported is never announced afterwards.
    void NotifyConnect();
    void NotifyClose();

    std::atomic<bool> RemoveImmediately{false};
    std::atomic<bool> RemoveActiveOvertime{false};
    std::atomic<bool> RemoveFarawayClose{false};
    std::atomic<bool> RemoveReplacing{false};

  private:
    friend class P2P;
    std::string AddressPart() const;  // " (address:port)" or empty
    std::shared_ptr<Outbox> CurrentOutbox() const;  // null before a connection is attached
    [[nodiscard]] core::sys::Error Push(std::shared_ptr<const core::sys::Bytes> bytes, bool close_after);
    // Called by the connection's reader when the connection has ended.
    void CloseOutbox();

    P2P* const communicator_;
    core::interfaces::P2PMsgDataHandler* const handler_;
    const core::sys::net::Clock::time_point create_time_;
    std::atomic<int64_t> active_time_;  // steady clock ticks of the last frame received
    std::atomic<uint64_t> connid_{0};

    mutable std::mutex mutex_;  // guards conn_, outbox_, id_, name_, has_id_, public_, knowledge_
    core::sys::net::ConnPtr conn_;
    std::shared_ptr<Outbox> outbox_;
    PeerID id_;
    std::string name_;
    bool has_id_ = false;
    std::optional<core::sys::net::TcpAddr> public_;
    std::shared_ptr<KnowledgeMap> knowledge_;

    std::mutex notify_mutex_;  // guards close_notified_; held across one notification
    bool close_notified_ = false;

    std::atomic<bool> introduced_{false};
    std::atomic<uint64_t> blocks_delivered_{0};

    // Written by the reader under the network's peer-change lock when the connection ended.
    bool gone_ = false;
};

using PeerRef = std::shared_ptr<Peer>;

}  // namespace tevrin::node::p2pv2
