// Connections of the peer network: accepting and dialling, the reader of one connection, the handling
// of each frame, the introduction by hello and hello reply, and the dial-back test of accepted peers.
#include <array>
#include <climits>
#include <cstring>

#include "core/sys/output.hpp"
#include "core/sys/random.hpp"
#include "node/p2pv2/eviction.hpp"
#include "node/p2pv2/frame.hpp"
#include "node/p2pv2/frame_budget.hpp"
#include "node/p2pv2/p2p.hpp"

namespace tevrin::node::p2pv2 {

namespace sys = core::sys;
namespace net = core::sys::net;

namespace {

constexpr size_t kFindNodesCountMax = 255;                       // records one count byte can announce
constexpr auto kBudgetWaitStep = std::chrono::milliseconds(50);  // a paced reader looks up this often

// Frames of one connection that were read and not yet handled.
struct InFlight {
    std::mutex mutex;  // guards count
    std::condition_variable changed;
    size_t count = 0;
};

}  // namespace

// The flag is tested under the lock that Stop takes for its sweep, so no connection slips between
// the two. One that is shut down here is not inserted, and the later erase in UntrackSideConn then
// finds nothing.
void P2P::TrackSideConn(const net::ConnPtr& conn) {
    std::lock_guard<std::mutex> lock(conns_mutex_);
    if (stopped_flag_.load()) {
        conn->Shutdown();
        return;
    }
    side_conns_.insert(conn);
}

void P2P::UntrackSideConn(const net::ConnPtr& conn) {
    std::lock_guard<std::mutex> lock(conns_mutex_);
    side_conns_.erase(conn);
}

void P2P::OnAccepted(net::ConnPtr conn) {
    if (stopped_flag_.load() || !conn->HasRemoteAddr()) return;
    const std::array<uint8_t, 16> ip = conn->RemoteAddr().ip;
    // The peer is made now, so that its age counts from the moment the connection was taken.
    auto peer = std::make_shared<Peer>(this, handler_);
    uint64_t slot = 0;
    {
        std::lock_guard<std::mutex> lock(conns_mutex_);
        auto from_ip = accepted_per_ip_.find(ip);
        if (from_ip != accepted_per_ip_.end() && from_ip->second >= config_.Tuning.MaxConnsPerIP) return;
        if (accepted_ >= config_.Tuning.MaxAcceptedConns && !EvictOneInboundLocked()) return;
        ++accepted_;
        ++accepted_per_ip_[ip];
        slot = ++next_inbound_;
        inbound_.emplace(slot, InboundSlot{conn, peer, ip, true});
    }  // a refused connection is closed when the last reference goes
    auto release = [this, slot] {
        std::lock_guard<std::mutex> lock(conns_mutex_);
        auto it = inbound_.find(slot);
        if (it == inbound_.end()) return;
        ReleaseInboundLocked(it->second);
        inbound_.erase(it);
    };
    // The handshake runs in the connection's own task, so a slow client never holds up accepting.
    bool spawned = conn_tasks_.Spawn([this, conn, peer, release] {
        TrackSideConn(conn);
        sys::Error err = DoTcpMsgHandshakeSignalIfErrorClose(*conn, config_.Tuning.HandshakeTimeout);
        UntrackSideConn(conn);
        if (!err) {
            const uint64_t connid = RegisterConn(conn);
            peer->AttachConn(connid, conn);
            HandleNewConn(connid, conn, peer);
        }
        release();
    });
    if (!spawned) release();
}

void P2P::ReleaseInboundLocked(InboundSlot& slot) {
    if (!slot.counted) return;
    slot.counted = false;
    --accepted_;
    auto it = accepted_per_ip_.find(slot.ip);
    if (it != accepted_per_ip_.end() && --it->second == 0) accepted_per_ip_.erase(it);
}

bool P2P::EvictOneInboundLocked() {
    std::vector<EvictionCandidate> candidates;
    candidates.reserve(inbound_.size());
    for (const auto& [key, slot] : inbound_) {
        if (!slot.counted) continue;
        candidates.push_back(EvictionCandidate{key, slot.ip, slot.peer->CreateTime(), slot.peer->Introduced(),
                                               slot.peer->BlocksDelivered(),
                                               boot_node_ips_.count(slot.ip) != 0});
    }
    const EvictionRules rules{config_.Tuning.ProtectLongestServing, config_.Tuning.ProtectBlockDeliverers};
    std::optional<uint64_t> chosen = ChooseEviction(candidates, rules);
    if (!chosen) return false;
    InboundSlot& victim = inbound_.at(*chosen);
    ReleaseInboundLocked(victim);
    victim.conn->Shutdown();  // its reader drops the peer as for any other ended connection
    return true;
}

// Takes both locks in the class's lock order, because the count and the map have different guards.
// Zero and IDs already in use are drawn again. The ID tells an old connection of a peer from its
// replacement.
uint64_t P2P::RegisterConn(const net::ConnPtr& conn) {
    std::lock_guard<std::mutex> lock(peer_change_mutex_);
    std::lock_guard<std::mutex> conns_lock(conns_mutex_);
    uint64_t connid = 0;
    do {
        connid = sys::PseudoRandom(UINT64_MAX);
    } while (connid == 0 || temporary_conns_.count(connid) != 0);
    temporary_conns_.emplace(connid, conn);
    ++temporary_conns_len_;
    // Stop may have made its sweep already; the reader then fails at its first read and cleans up
    // as usual.
    if (stopped_flag_.load()) conn->Shutdown();
    return connid;
}

uint32_t P2P::FrameCost(const sys::Bytes& frame) const {
    const std::optional<uint16_t> type = DataMessageType(frame);
    if (!type || !config_.DataMessageCost) return 1;
    return std::max<uint32_t>(1, config_.DataMessageCost(*type));
}

bool P2P::WaitForBudget(const net::ConnPtr& conn, net::Clock::duration wait) {
    const net::Clock::time_point until = net::Clock::now() + wait;
    for (;;) {
        if (conn->IsShutdown() || stopped_flag_.load()) return false;
        const net::Clock::time_point now = net::Clock::now();
        if (now >= until) return true;
        // In steps, so that a connection closed meanwhile ends its reader soon.
        const net::Clock::duration step = std::min<net::Clock::duration>(until - now, kBudgetWaitStep);
        if (!SleepUnlessStopping(std::chrono::ceil<Duration>(step))) return false;
    }
}

void P2P::HandleNewConn(uint64_t connid, const net::ConnPtr& conn, PeerRef peer) {
    auto in_flight = std::make_shared<InFlight>();
    const P2PTuning& tuning = config_.Tuning;
    const size_t cap = std::max<size_t>(1, tuning.FramesInFlightPerConn);
    const net::Deadline first_frame = net::DeadlineIn(tuning.FirstFrameTimeout);
    // Counted from the moment the connection was taken, whatever it sends meanwhile.
    const net::Deadline introduce_by = peer->CreateTime() + tuning.IntroductionTimeout;
    FrameBudget budget(tuning.FrameBudgetBurst, tuning.FrameBudgetPerSecond, tuning.FloodStrikesMax,
                       net::Clock::now());
    bool got_first = false;
    for (;;) {
        {
            // Reading pauses while the connection's frames wait for workers.
            std::unique_lock<std::mutex> lock(in_flight->mutex);
            in_flight->changed.wait(lock, [&] { return in_flight->count < cap; });
        }
        net::Deadline deadline = got_first ? net::kNoDeadline : first_frame;
        if (!peer->Introduced()) deadline = std::min(deadline, introduce_by);
        sys::Result<sys::Bytes> frame = ReadFrame(*conn, deadline);
        if (!frame.ok()) break;
        got_first = true;
        if (!peer->Introduced() && net::Clock::now() >= introduce_by) break;
        FrameBudget::Verdict verdict = budget.Spend(FrameCost(*frame), net::Clock::now());
        if (verdict.drop) break;  // it keeps sending faster than it is answered
        if (verdict.wait > net::Clock::duration(0) && !WaitForBudget(conn, verdict.wait)) break;
        const uint8_t type = (*frame)[0];
        if (type == kFrameHello || type == kFrameHelloReply) {
            // Taken here, so that the reader knows at once whether the connection is introduced.
            HandleConnMsg(conn, peer, *frame);
            continue;
        }
        {
            std::lock_guard<std::mutex> lock(in_flight->mutex);
            ++in_flight->count;
        }
        auto bytes = std::make_shared<const sys::Bytes>(std::move(frame).value());
        bool queued = frame_pool_.Submit([this, conn, peer, in_flight, bytes] {
            HandleConnMsg(conn, peer, *bytes);
            std::lock_guard<std::mutex> lock(in_flight->mutex);
            --in_flight->count;
            in_flight->changed.notify_all();
        });
        if (!queued) {
            std::lock_guard<std::mutex> lock(in_flight->mutex);
            --in_flight->count;
            break;
        }
    }
    conn->Shutdown();
    peer->CloseOutbox();
    bool dropped = false;
    {
        std::lock_guard<std::mutex> lock(peer_change_mutex_);
        peer->gone_ = true;
        dropped = DropPeerByConnIDUnsafe(connid, peer);
        // A replacement that goes before it was announced still ends the ID's presence.
        if (dropped) peer->RemoveReplacing.store(false);
        std::lock_guard<std::mutex> conns_lock(conns_mutex_);
        if (temporary_conns_.erase(connid) != 0) --temporary_conns_len_;
    }
    if (dropped) peer->NotifyClose();
    std::unique_lock<std::mutex> lock(in_flight->mutex);
    in_flight->changed.wait(lock, [&] { return in_flight->count == 0; });
}

void P2P::HandleConnMsg(const net::ConnPtr& conn, const PeerRef& peer, const sys::Bytes& frame) {
    peer->Touch();
    switch (frame[0]) {
        case kFrameHello:
            if (frame.size() == kHelloLength && !peer->HasID()) OnHello(conn, peer, frame);
            break;
        case kFrameHelloReply:
            if (frame.size() == kHelloReplyLength && !peer->HasID()) OnHelloReply(peer, frame);
            break;
        case kFramePing:
            (void)peer->SendFrame(kFramePong, {});
            break;
        case kFramePong:
            break;
        case kFrameYouArePublic:
            myself_public_.store(true);
            break;
        case kFrameProbe:
            peer->SendLastAndClose(sys::Bytes(config_.ID.begin(), config_.ID.end()));
            break;
        case kFrameFindNodes:
            AnswerFindNodes(peer);
            break;
        case kFrameData:
            if (std::optional<uint16_t> type = DataMessageType(frame); type && handler_ != nullptr) {
                handler_->OnMsgData(*this, peer, *type, sys::ByteView(frame).subspan(kDataFrameHead));
            }
            break;
        default:
            break;
    }
}

void P2P::Refuse(const PeerRef& peer) {
    // Set before disconnecting, so the flag is in place when the reader wakes and cleans up.
    peer->RemoveImmediately.store(true);
    peer->Disconnect();
}

void P2P::OnHello(const net::ConnPtr& conn, const PeerRef& peer, const sys::Bytes& frame) {
    uint32_t listen_port = ReadUint32(&frame[1]);
    PeerID id(reinterpret_cast<const char*>(&frame[5]), kPeerIDSize);
    std::string name = NameFromField(sys::ByteView(frame).subspan(21, kNodeNameSize));
    // A port that TCP cannot have, or our own ID (we reached ourselves), is not a peer.
    if (listen_port > 65535 || id == config_.ID) {
        Refuse(peer);
        return;
    }
    if (!peer->TakeIdentity(id, name)) return;

    bool replaced_public = false;
    bool taken = false;
    {
        std::lock_guard<std::mutex> lock(peer_change_mutex_);
        taken = IntroduceUnsafe(peer, &replaced_public);
        if (taken) {
            unfamiliar_.push_back(id);
            if (unfamiliar_.size() > static_cast<size_t>(config_.UnfamiliarNodeTableSizeMax)) {
                UpgradeOneUnfamiliarNodeLevelUnsafe();
            }
        }
    }
    if (!taken) {
        Refuse(peer);
        return;
    }
    sys::Bytes reply(sys::AsBytes(config_.ID).begin(), sys::AsBytes(config_.ID).end());
    auto name_field = NameField(config_.Name);
    reply.insert(reply.end(), name_field.begin(), name_field.end());
    if (peer->SendFrame(kFrameHelloReply, reply)) {
        Refuse(peer);
        return;
    }
    peer->introduced_.store(true);
    side_tasks_.Spawn([this, peer, conn, listen_port, replaced_public] {
        TestReachability(peer, conn, listen_port, replaced_public);
    });
}

void P2P::OnHelloReply(const PeerRef& peer, const sys::Bytes& frame) {
    PeerID id(reinterpret_cast<const char*>(&frame[1]), kPeerIDSize);
    std::string name = NameFromField(sys::ByteView(frame).subspan(17, kNodeNameSize));
    if (id == config_.ID) {
        Refuse(peer);
        return;
    }
    if (!peer->TakeIdentity(id, name)) return;

    bool taken = false;
    size_t backbone_len = 0;
    {
        std::lock_guard<std::mutex> lock(peer_change_mutex_);
        taken = IntroduceUnsafe(peer, nullptr);
        if (taken) AddPeerIntoTargetTableUnsafe(backbone_, config_.BackboneNodeTableSizeMax, peer);
        backbone_len = backbone_.size();
    }
    if (!taken) {
        Refuse(peer);
        return;
    }
    peer->introduced_.store(true);
    if (peer->RemoveImmediately.load()) return;  // farther than a full backbone table: closed at once
    peer->NotifyConnect();
    (void)peer->SendFrame(kFrameYouArePublic, {});
    if (backbone_len == 1) side_tasks_.Spawn([this] { FindNodes(); });
}

// Dials the peer's address at the port it announced, since the port of the accepted connection is
// only its source port. The peer counts as public when the node answering there returns the same
// ID, so a different node at that address does not qualify.
void P2P::TestReachability(PeerRef peer, net::ConnPtr conn, uint32_t listen_port, bool replaced_public) {
    bool is_public = false;
    if (conn->HasRemoteAddr()) {
        net::TcpAddr target = conn->RemoteAddr();
        target.port = static_cast<uint16_t>(listen_port);
        sys::Result<net::ConnPtr> probe = DialTimeoutWithHandshakeSignal(
            target, config_.Tuning.DialBackTimeout, config_.Tuning.HandshakeTimeout);
        if (probe.ok()) {
            net::ConnPtr probe_conn = *probe;
            TrackSideConn(probe_conn);
            // One deadline covers both sending the probe and reading the answer.
            net::Deadline deadline = net::DeadlineIn(config_.Tuning.ProbeTimeout);
            std::array<uint8_t, kPeerIDSize> answer{};
            if (!SendTcpMsg(probe_conn.get(), kFrameProbe, {}, deadline) &&
                !probe_conn->ReadFull(answer, deadline) &&
                std::memcmp(answer.data(), peer->ID().data(), kPeerIDSize) == 0) {
                peer->SetPublicIpPort(target);
                is_public = true;
                (void)peer->SendFrame(kFrameYouArePublic, {});
            }
            probe_conn->Shutdown();
            UntrackSideConn(probe_conn);
        }
    }
    {
        std::lock_guard<std::mutex> lock(peer_change_mutex_);
        // A peer that went while it was tested is not announced.
        if (peer->gone_ || FindPeer(peer->ID()) != peer) return;
        // A public peer enters the backbone while there is room. One that replaced a public
        // connection may compete even when the table is full, and distance then decides who stays.
        if (is_public &&
            (replaced_public || backbone_.size() < static_cast<size_t>(config_.BackboneNodeTableSizeMax))) {
            // The peer may have been promoted while the test ran; moving it only if it is still
            // unfamiliar keeps it out of two tables.
            if (RemovePeerIDFromTable(unfamiliar_, peer->ID())) {
                AddPeerIntoTargetTableUnsafe(backbone_, config_.BackboneNodeTableSizeMax, peer);
            }
        }
    }
    peer->NotifyConnect();
}

void P2P::AnswerFindNodes(const PeerRef& peer) {
    std::vector<FdNodes> records;
    size_t limit = std::min(config_.Tuning.FindNodesAnswerRecords, kFindNodesCountMax);
    {
        std::lock_guard<std::mutex> lock(peer_change_mutex_);
        for (const PeerID& id : backbone_) {
            if (records.size() >= limit) break;
            PeerRef peer = FindPeer(id);
            if (!peer) continue;
            if (std::optional<net::TcpAddr> addr = peer->PublicIpPort())
                records.push_back(FdNodes{*addr, id});
        }
    }
    sys::Bytes answer{static_cast<uint8_t>(records.size())};
    sys::Bytes body = SerializeFindNodesToBytes(records);
    answer.insert(answer.end(), body.begin(), body.end());
    peer->SendLastAndClose(std::move(answer));
}

// Returns once the hello is sent, before the other side has answered. The peer joins the registry
// only when OnHelloReply handles the reply.
sys::Result<net::ConnPtr> P2P::ConnectNodeInitiative(const net::TcpAddr& addr) {
    TEVRIN_ASSIGN_OR_RETURN(
        net::ConnPtr conn,
        DialTimeoutWithHandshakeSignal(addr, config_.Tuning.DialTimeout, config_.Tuning.HandshakeTimeout));
    auto peer = std::make_shared<Peer>(this, handler_);
    peer->SetPublicIpPort(addr);  // reached from here, so it counts as public
    uint64_t connid = RegisterConn(conn);
    // Attached here as well as in HandleNewConn, because the hello below may be sent before the
    // reader's task has begun.
    peer->AttachConn(connid, conn);
    // Without a reader nothing else would unregister the connection, so that is done here.
    if (!conn_tasks_.Spawn([this, connid, conn, peer] { HandleNewConn(connid, conn, peer); })) {
        conn->Shutdown();
        std::lock_guard<std::mutex> lock(peer_change_mutex_);
        std::lock_guard<std::mutex> conns_lock(conns_mutex_);
        if (temporary_conns_.erase(connid) != 0) --temporary_conns_len_;
        return sys::Error("p2p stopped");
    }
    sys::Bytes hello(4);
    // The port actually taken is announced, so a node configured with port 0 still sends one that
    // can be dialled.
    PutUint32(hello.data(), static_cast<uint32_t>(ListenPort()));
    hello.insert(hello.end(), config_.ID.begin(), config_.ID.end());
    auto name_field = NameField(config_.Name);
    hello.insert(hello.end(), name_field.begin(), name_field.end());
    if (sys::Error err = peer->SendFrame(kFrameHello, hello)) {
        // The reader is running and removes the connection itself, so shutting it down is enough.
        conn->Shutdown();
        return err;
    }
    return conn;
}

}  // namespace tevrin::node::p2pv2
