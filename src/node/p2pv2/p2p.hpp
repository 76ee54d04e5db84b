// The peer-to-peer node: listener and dialling, the introduction of peers, the three distance tables
// and the registry of connected peers, the upkeep loop, node finding, knowledge and broadcast.
// Built once by the backend (NewP2P) from its configuration, started with Start; afterwards called
// from connection readers, frame workers, the upkeep loop and the backend's tasks, all concurrently.
//
// Threads it owns: the accept thread, one reader per connection (which also runs the handshake of an
// accepted connection, the introduction, and the pacing of the connection's frames), one writer per
// connection that has something to send (its outbox), a fixed pool for received frames, the upkeep
// loop, and side tasks (dial-back tests, node finding, the first boot-node dial). No shared thread and
// no lock ever waits on one peer's socket.
// Lock order: peer_change_mutex_, then nodes_mutex_, then conns_mutex_; a Peer's own locks come last.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/interfaces/p2p.hpp"
#include "core/sys/net/listener.hpp"
#include "core/sys/task_group.hpp"
#include "core/sys/worker_pool.hpp"
#include "node/p2pv2/p2p_config.hpp"
#include "node/p2pv2/peer.hpp"
#include "node/p2pv2/peer_record.hpp"

namespace tevrin::node::p2pv2 {

class P2P final : public core::interfaces::P2PManager, public core::interfaces::P2PMsgCommunicator {
  public:
    // NewP2P: empty tables, no peers; a configured empty name becomes "vn_" and 10 hex digits of the ID.
    explicit P2P(P2PConfig config);
    ~P2P() override;
    P2P(const P2P&) = delete;
    P2P& operator=(const P2P&) = delete;

    // P2PManager.
    bool AddKnowledge(std::string_view kind, std::string_view key) override;
    bool CheckKnowledge(std::string_view kind, std::string_view key) const override;
    bool GetConfigOfBootNodeFastSync() const override { return config_.BootNodeFastSync; }
    void SetMsgHandler(core::interfaces::P2PMsgDataHandler* handler) override;
    // Starts the upkeep loop and the boot-node dial, then listens; gives the listen error.
    [[nodiscard]] core::sys::Error Start() override;

    // P2PMsgCommunicator.
    void BroadcastDataMessageToUnawarePeers(uint16_t type, core::sys::ByteView body, std::string_view kind,
                                            std::string_view key) override;
    core::interfaces::PeerPtr FindAnyOnePeerBetterBePublic() override;
    std::vector<core::interfaces::PeerPtr> GetAllPeers() override;
    int64_t PeerLen() override;

    // Dials a node to keep as a peer and introduces this node to it; gives the connection.
    [[nodiscard]] core::sys::Result<core::sys::net::ConnPtr> ConnectNodeInitiative(
        const core::sys::net::TcpAddr& addr);

    // Dials every boot node in order, printing each failure.
    void TryConnectToStaticBootNodes();
    // One node finding run (nothing when disabled or when one is already running).
    void FindNodes();

    // This node took `count` blocks from the peer before anyone else delivered them; such peers keep
    // their place when a newcomer needs room.
    void NoteBlocksDelivered(const core::interfaces::PeerPtr& peer, uint64_t count);

    // Closes every connection and ends every thread; the node cannot be started again.
    void Stop();

    const P2PConfig& Config() const { return config_; }
    // The port the listener took (the configured one, or the one chosen for port 0).
    uint16_t ListenPort() const {
        uint16_t taken = listen_port_.load();
        return taken != 0 ? taken : static_cast<uint16_t>(config_.TCPListenPort);
    }
    bool MyselfIsPublicPeer() const { return myself_public_.load(); }

    struct TablesView {
        std::vector<PeerID> backbone, ordinary, unfamiliar;
        int64_t all_nodes_len = 0;
        int64_t temporary_conns_len = 0;
    };
    TablesView Tables() const;

  private:
    friend class Peer;

    // An accepted connection: its address, its peer, and whether it still takes a place in the table
    // (an evicted one no longer does while its reader winds down).
    struct InboundSlot {
        core::sys::net::ConnPtr conn;
        PeerRef peer;
        std::array<uint8_t, 16> ip{};
        bool counted = true;
    };

    // Connections.
    void OnAccepted(core::sys::net::ConnPtr conn);
    // Closes one accepted connection to make room; false when every one is kept. conns_mutex_ held.
    bool EvictOneInboundLocked();
    void ReleaseInboundLocked(InboundSlot& slot);
    uint64_t RegisterConn(const core::sys::net::ConnPtr& conn);
    // The reader of one registered connection, whose peer has it attached.
    void HandleNewConn(uint64_t connid, const core::sys::net::ConnPtr& conn, PeerRef peer);
    // The budget units the frame costs its connection.
    uint32_t FrameCost(const core::sys::Bytes& frame) const;
    // Waits while the connection's frames are paced; false when the connection or the node ended.
    bool WaitForBudget(const core::sys::net::ConnPtr& conn, core::sys::net::Clock::duration wait);
    void HandleConnMsg(const core::sys::net::ConnPtr& conn, const PeerRef& peer,
                       const core::sys::Bytes& frame);
    void OnHello(const core::sys::net::ConnPtr& conn, const PeerRef& peer, const core::sys::Bytes& frame);
    void OnHelloReply(const PeerRef& peer, const core::sys::Bytes& frame);
    void AnswerFindNodes(const PeerRef& peer);
    void TestReachability(PeerRef peer, core::sys::net::ConnPtr conn, uint32_t listen_port,
                          bool replaced_public);
    void Refuse(const PeerRef& peer);
    void TrackSideConn(const core::sys::net::ConnPtr& conn);
    void UntrackSideConn(const core::sys::net::ConnPtr& conn);

    // Registry, all with peer_change_mutex_ held.
    // Takes a newly introduced peer into AllNodes; a peer already there under the same ID is replaced
    // when the new connection comes from the old one's address. False when the peer must be refused.
    bool IntroduceUnsafe(const PeerRef& peer, bool* replaced_public);
    void AddPeerIntoTargetTableUnsafe(std::vector<PeerID>& table, int max, const PeerRef& peer);
    void UpgradeOneUnfamiliarNodeLevelUnsafe();
    bool AddPeerAllNodesUnsafe(const PeerRef& peer);
    bool DropPeerByConnIDUnsafe(uint64_t connid, const PeerRef& peer);
    void RemoveFromTablesUnsafe(const PeerID& id);
    PeerRef FindPeer(const PeerID& id) const;
    std::vector<PeerRef> AllPeers() const;

    // Upkeep.
    void Loop();
    void OnFindNodesTick();
    void OnIdleDropTick();
    void OnPingTick();
    void OnBootNodesTick();
    void DoFindNearestPublicNodes(const FdNodes* node, std::vector<FdNodes>& collected,
                                  std::unordered_set<std::string>& visited, size_t depth, size_t& asks);
    std::vector<FdNodes> ReadEffectivePublicNodesFromTcpTimeout(const core::sys::net::TcpAddr& addr);
    // Sleeps for the duration unless the node stops first; false when it stopped.
    bool SleepUnlessStopping(Duration duration);

    P2PConfig config_;
    core::interfaces::P2PMsgDataHandler* handler_;  // set before Start, only read afterwards
    PeerRef self_;

    mutable std::mutex peer_change_mutex_;  // guards the three tables, the two counts, Peer::gone_
    std::vector<PeerID> backbone_;
    std::vector<PeerID> ordinary_;
    std::vector<PeerID> unfamiliar_;
    int64_t all_nodes_len_ = 0;
    int64_t temporary_conns_len_ = 0;

    mutable std::mutex nodes_mutex_;  // guards all_nodes_
    std::unordered_map<PeerID, PeerRef> all_nodes_;

    // guards temporary_conns_, side_conns_, inbound_, next_inbound_, accepted_, accepted_per_ip_
    mutable std::mutex conns_mutex_;
    std::unordered_map<uint64_t, core::sys::net::ConnPtr> temporary_conns_;
    std::unordered_set<core::sys::net::ConnPtr> side_conns_;
    std::unordered_map<uint64_t, InboundSlot> inbound_;
    uint64_t next_inbound_ = 0;
    size_t accepted_ = 0;  // inbound slots that are counted
    std::map<std::array<uint8_t, 16>, size_t> accepted_per_ip_;
    std::set<std::array<uint8_t, 16>> boot_node_ips_;  // set at construction, read-only after

    std::atomic<bool> myself_public_{false};
    std::atomic<uint32_t> is_in_finding_node_{0};
    std::atomic<uint16_t> listen_port_{0};
    std::atomic<bool> started_{false};

    std::mutex stop_mutex_;  // guards stopping_ for the waits below
    std::condition_variable stop_wake_;
    bool stopping_ = false;
    std::atomic<bool> stopped_flag_{false};

    std::unique_ptr<core::sys::net::Listener> listener_;
    core::sys::WorkerPool frame_pool_;
    core::sys::TaskGroup conn_tasks_;
    core::sys::TaskGroup side_tasks_;
    std::thread loop_thread_;
};

// Builds the node from its configuration.
std::unique_ptr<P2P> NewP2P(P2PConfig config);

}  // namespace tevrin::node::p2pv2
