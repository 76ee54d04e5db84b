// Connections of the peer network: accepting and dialling, the reader of one connection, the handling
// of each frame, the introduction by hello and hello reply, and the dial-back test of accepted peers.
#include <array>
#include <climits>
#include <cstring>

#include "core/sys/output.hpp"
#include "core/sys/random.hpp"
#include "node/p2pv2/frame.hpp"
#include "node/p2pv2/p2p.hpp"

namespace tevrin::node::p2pv2 {

namespace sys = core::sys;
namespace net = core::sys::net;

namespace {

constexpr size_t kFindNodesCountMax = 255;  // records one count byte can announce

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
    std::array<uint8_t, 16> ip = conn->RemoteAddr().ip;
    {
        std::lock_guard<std::mutex> lock(conns_mutex_);
        size_t& from_ip = accepted_per_ip_[ip];
        if (accepted_ >= config_.Tuning.MaxAcceptedConns || from_ip >= config_.Tuning.MaxConnsPerIP) {
            // The lookup above creates an entry of zero for a new address. Erasing it on refusal
            // keeps the map to addresses that have open connections.
            if (from_ip == 0) accepted_per_ip_.erase(ip);
            return;  // closed when the last reference goes
        }
        ++accepted_;
        ++from_ip;
    }
    // Gives back both counts exactly once: at the end of the task, or below when the task could
    // not be started. HandleNewConn returns only when the connection is over, so the slot is held
    // for its whole life.
    auto release = [this, ip] {
        std::lock_guard<std::mutex> lock(conns_mutex_);
        --accepted_;
        auto it = accepted_per_ip_.find(ip);
        if (it != accepted_per_ip_.end() && --it->second == 0) accepted_per_ip_.erase(it);
    };
    // The handshake runs in the connection's own task, so a slow client never holds up accepting.
    bool spawned = conn_tasks_.Spawn([this, conn, release] {
        // During the handshake the connection is not yet in temporary_conns_, so this is how Stop
        // can reach it.
        TrackSideConn(conn);
        sys::Error err = DoTcpMsgHandshakeSignalIfErrorClose(*conn, config_.Tuning.HandshakeTimeout);
        UntrackSideConn(conn);
        if (!err) HandleNewConn(RegisterConn(conn), conn, nullptr);
        release();
    });
    if (!spawned) release();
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

// Runs for the whole life of one connection, in that connection's task. Accepted connections come
// with no peer and get a new one; a dialled one brings the peer that already carries its public
// address. Frames are read here but handled by the frame pool, and the registry is cleaned up when
// reading ends.
void P2P::HandleNewConn(uint64_t connid, const net::ConnPtr& conn, PeerRef peer) {
    if (!peer) peer = std::make_shared<Peer>(this, handler_);
    peer->AttachConn(connid, conn);

    auto in_flight = std::make_shared<InFlight>();
    // A cap of zero would make the wait below endless, so at least one frame is let through.
    const size_t cap = std::max<size_t>(1, config_.Tuning.FramesInFlightPerConn);
    // A fixed point in time, so a sender cannot extend it by delivering its first frame in small
    // pieces. Later frames have no read deadline.
    net::Deadline first_frame = net::DeadlineIn(config_.Tuning.FirstFrameTimeout);
    bool got_first = false;
    for (;;) {
        {
            // Reading pauses while the connection's frames wait for workers.
            std::unique_lock<std::mutex> lock(in_flight->mutex);
            in_flight->changed.wait(lock, [&] { return in_flight->count < cap; });
        }
        sys::Result<sys::Bytes> frame = ReadFrame(*conn, got_first ? net::kNoDeadline : first_frame);
        if (!frame.ok()) break;
        got_first = true;
        {
            std::lock_guard<std::mutex> lock(in_flight->mutex);
            // Counted before the hand-over, because a worker could finish first and take the
            // unsigned count below zero.
            ++in_flight->count;
        }
        auto bytes = std::make_shared<const sys::Bytes>(std::move(frame).value());
        bool queued = frame_pool_.Submit([this, conn, peer, in_flight, bytes] {
            HandleConnMsg(conn, peer, *bytes);
            std::lock_guard<std::mutex> lock(in_flight->mutex);
            --in_flight->count;
            in_flight->changed.notify_all();
        });
        // No worker will lower the count for a refused frame, so it is undone here; otherwise the
        // final wait would never end.
        if (!queued) {
            std::lock_guard<std::mutex> lock(in_flight->mutex);
            --in_flight->count;
            break;
        }
    }
    conn->Shutdown();
    bool dropped = false;
    {
        std::lock_guard<std::mutex> lock(peer_change_mutex_);
        // Set under the mutex IntroduceUnsafe runs with, so a hello still being handled by a
        // worker cannot register the peer after this clean-up.
        peer->gone_ = true;
        dropped = DropPeerByConnIDUnsafe(connid, peer);
        // A replacement that goes before it was announced still ends the ID's presence.
        if (dropped) peer->RemoveReplacing.store(false);
        std::lock_guard<std::mutex> conns_lock(conns_mutex_);
        if (temporary_conns_.erase(connid) != 0) --temporary_conns_len_;
    }
    // Called with the mutexes released; code reached from here that asked for PeerLen would
    // otherwise block on peer_change_mutex_.
    if (dropped) peer->NotifyClose();
    std::unique_lock<std::mutex> lock(in_flight->mutex);
    // Once this returns, no worker is handling a frame of this connection, which Stop relies on
    // before it ends the pool.
    in_flight->changed.wait(lock, [&] { return in_flight->count == 0; });
}

// Runs on a frame worker and expects at least the type byte. With the default tuning up to eight
// frames of one connection may be in work at once, so they can finish in another order than they
// arrived.
void P2P::HandleConnMsg(const net::ConnPtr& conn, const PeerRef& peer, const sys::Bytes& frame) {
    peer->Touch();
    switch (frame[0]) {
        case kFrameHello:
            // The HasID test is a quick filter; of two hellos handled at the same time,
            // TakeIdentity decides which goes on.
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
            (void)conn->WriteAll(sys::AsBytes(config_.ID), net::DeadlineIn(config_.Tuning.SendTimeout));
            conn->Shutdown();
            break;
        case kFrameFindNodes:
            AnswerFindNodes(conn);
            break;
        case kFrameData:
            // One frame type byte and two message type bytes come first, so a frame of three bytes
            // is a message with an empty body. The bytes 1, 44 give (1 << 8) | 44 = 300.
            if (frame.size() >= 3 && handler_ != nullptr) {
                auto type = static_cast<uint16_t>((frame[1] << 8) | frame[2]);
                handler_->OnMsgData(*this, peer, type, sys::ByteView(frame).subspan(3));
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

// The accepting side of an introduction. The port is at bytes 1 to 4, the ID at 5 to 20 and the
// name from 21, after the type byte.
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
            // An accepted peer starts as unfamiliar, whether or not it can be dialled. With the
            // default maximum of 128, the 129th entry moves the oldest one up a table.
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
        // The peer is registered by now; its reader takes it out again once the connection is
        // down.
        Refuse(peer);
        return;
    }
    // The test may wait for a dial, a handshake and a probe, which would tie up a frame worker.
    // The peer is announced at its end, not here.
    side_tasks_.Spawn([this, peer, conn, listen_port, replaced_public] {
        TestReachability(peer, conn, listen_port, replaced_public);
    });
}

// The dialling side of an introduction: the ID is at bytes 1 to 16 and the name from 17. Having
// been reached by dialling, the peer goes straight for the backbone table.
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
        // Read under the lock, because other introductions may change the table right after it.
        backbone_len = backbone_.size();
    }
    if (!taken) {
        Refuse(peer);
        return;
    }
    if (peer->RemoveImmediately.load()) return;  // farther than a full backbone table: closed at once
    peer->NotifyConnect();
    (void)peer->SendFrame(kFrameYouArePublic, {});
    // A table of exactly one means this peer is the first to ask for further nodes. Replacing the
    // only backbone peer also gives one and starts a run again.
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

void P2P::AnswerFindNodes(const net::ConnPtr& conn) {
    std::vector<FdNodes> records;
    // The count travels in one byte, so a larger setting is cut to 255; the default of 100 stays
    // as it is.
    size_t limit = std::min(config_.Tuning.FindNodesAnswerRecords, kFindNodesCountMax);
    {
        std::lock_guard<std::mutex> lock(peer_change_mutex_);
        for (const PeerID& id : backbone_) {
            if (records.size() >= limit) break;
            PeerRef peer = FindPeer(id);
            if (!peer) continue;
            // Backbone peers without a known public address are left out, as the asker could not
            // dial them.
            if (std::optional<net::TcpAddr> addr = peer->PublicIpPort())
                records.push_back(FdNodes{*addr, id});
        }
    }
    sys::Bytes answer{static_cast<uint8_t>(records.size())};
    sys::Bytes body = SerializeFindNodesToBytes(records);
    answer.insert(answer.end(), body.begin(), body.end());
    (void)conn->WriteAll(answer, net::DeadlineIn(config_.Tuning.SendTimeout));
    conn->Shutdown();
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
