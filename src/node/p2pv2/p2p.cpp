/*
 * Starts and stops the peer network node and keeps its registry of connected peers. Start takes
 * the port, launches the upkeep loop and the boot-node dial, and lastly accepts connections; Stop
 * ends them in stages. A peer enters the registry through IntroduceUnsafe, and one that a full
 * distance table gives up is disconnected. Tables and counts are under peer_change_mutex_, which
 * callers of the Unsafe methods hold; the map of peers has nodes_mutex_, taken inside the methods
 * that touch it.
 */
#include "node/p2pv2/p2p.hpp"

#include <fmt/format.h>

#include "core/sys/output.hpp"
#include "core/sys/random.hpp"
#include "node/p2pv2/frame.hpp"

namespace tevrin::node::p2pv2 {

namespace sys = core::sys;
namespace net = core::sys::net;
using core::interfaces::PeerPtr;

namespace {
constexpr size_t kNameHexDigits = 10;  // of the ID in a derived name
}  // namespace

P2P::P2P(P2PConfig config)
    : config_(std::move(config)),
      handler_(config_.MsgHandler),
      frame_pool_(config_.Tuning.FrameWorkers, config_.Tuning.FrameQueue) {
    for (const net::TcpAddr& boot : config_.StaticVnodeAddrs) boot_node_ips_.insert(boot.ip);
    if (config_.Name.empty()) {
        config_.Name = "vn_" + sys::ToHex(sys::AsBytes(config_.ID)).substr(0, kNameHexDigits);
    }
    // This node is itself a Peer, given no connection here; its knowledge answers AddKnowledge and
    // CheckKnowledge for the whole node.
    self_ = std::make_shared<Peer>(this, handler_);
    (void)self_->TakeIdentity(config_.ID, config_.Name);
}

std::unique_ptr<P2P> NewP2P(P2PConfig config) { return std::make_unique<P2P>(std::move(config)); }

P2P::~P2P() { Stop(); }

bool P2P::AddKnowledge(std::string_view kind, std::string_view key) { return self_->AddKnowledge(kind, key); }

bool P2P::CheckKnowledge(std::string_view kind, std::string_view key) const {
    return self_->CheckKnowledge(kind, key);
}

void P2P::SetMsgHandler(core::interfaces::P2PMsgDataHandler* handler) {
    // Never called by the node: the handler comes with the configuration, before the start.
    if (!started_.load()) handler_ = handler;
}

sys::Error P2P::Start() {
    if (started_.exchange(true)) return sys::Error("p2p already started");
    // Listening comes first so that the port announced in every hello is the one taken.
    if (config_.TCPListenPort < 0 || config_.TCPListenPort > 65535) {
        return sys::Error::Format("listen tcp :%d: invalid port", config_.TCPListenPort);
    }
    TEVRIN_ASSIGN_OR_RETURN(listener_, net::Listener::Listen(static_cast<uint16_t>(config_.TCPListenPort)));
    listen_port_.store(listener_->Port());
    loop_thread_ = std::thread([this] { Loop(); });
    side_tasks_.Spawn([this] { TryConnectToStaticBootNodes(); });
    sys::Printf("[P2P] Start node %s id:%s listen port %d.\n", PrintableName(config_.Name),
                sys::ToHex(sys::AsBytes(config_.ID)), listener_->Port());
    listener_->Start([this](net::ConnPtr conn) { OnAccepted(std::move(conn)); },
                     [](const sys::Error& err) { sys::PrintLine(err.text()); });
    return sys::Error();
}

void P2P::Stop() {
    {
        std::lock_guard<std::mutex> lock(stop_mutex_);
        // A second call, such as the destructor's after an explicit Stop, returns here without
        // repeating the joins.
        if (stopping_) return;
        stopping_ = true;
    }
    stopped_flag_.store(true);
    stop_wake_.notify_all();
    if (listener_) listener_->Stop();
    if (loop_thread_.joinable()) loop_thread_.join();
    conn_tasks_.Close();
    side_tasks_.Close();
    {
        std::lock_guard<std::mutex> lock(conns_mutex_);
        for (auto& [id, conn] : temporary_conns_) conn->Shutdown();
        for (const auto& conn : side_conns_) conn->Shutdown();
    }
    // Readers end once their connections are down; dials still running end within their time-outs.
    side_tasks_.Wait();
    {
        std::lock_guard<std::mutex> lock(conns_mutex_);
        // A dial under way during the first pass may have registered its connection since. With
        // the side tasks finished, this second pass reaches those too, so that the wait below for
        // their readers can end.
        for (auto& [id, conn] : temporary_conns_) conn->Shutdown();
    }
    conn_tasks_.Wait();
    frame_pool_.Stop();
}

bool P2P::SleepUnlessStopping(Duration duration) {
    std::unique_lock<std::mutex> lock(stop_mutex_);
    // stopping_ is set under this same mutex, so a stop just before the wait is seen by the
    // predicate and not slept through. True means that the full duration passed.
    return !stop_wake_.wait_for(lock, duration, [this] { return stopping_; });
}

P2P::TablesView P2P::Tables() const {
    std::lock_guard<std::mutex> lock(peer_change_mutex_);
    return TablesView{backbone_, ordinary_, unfamiliar_, all_nodes_len_, temporary_conns_len_};
}

// ---- registry ----

PeerRef P2P::FindPeer(const PeerID& id) const {
    std::lock_guard<std::mutex> lock(nodes_mutex_);
    auto it = all_nodes_.find(id);
    return it == all_nodes_.end() ? nullptr : it->second;
}

std::vector<PeerRef> P2P::AllPeers() const {
    std::lock_guard<std::mutex> lock(nodes_mutex_);
    std::vector<PeerRef> peers;
    peers.reserve(all_nodes_.size());
    for (const auto& [id, peer] : all_nodes_) peers.push_back(peer);
    return peers;
}

bool P2P::AddPeerAllNodesUnsafe(const PeerRef& peer) {
    std::lock_guard<std::mutex> lock(nodes_mutex_);
    // An ID already present keeps its old entry. The count moves only with a real insertion, so
    // that it stays equal to the size of the map.
    if (!all_nodes_.emplace(peer->ID(), peer).second) return false;
    ++all_nodes_len_;
    return true;
}

void P2P::RemoveFromTablesUnsafe(const PeerID& id) {
    RemovePeerIDFromTable(backbone_, id);
    RemovePeerIDFromTable(ordinary_, id);
    RemovePeerIDFromTable(unfamiliar_, id);
}

bool P2P::DropPeerByConnIDUnsafe(uint64_t connid, const PeerRef& peer) {
    if (!peer->HasID()) return false;
    PeerID id = peer->ID();
    {
        std::lock_guard<std::mutex> lock(nodes_mutex_);
        auto it = all_nodes_.find(id);
        // A peer that never got in, or that was replaced by a newer connection, is not there.
        if (it == all_nodes_.end() || it->second->ConnID() != connid) return false;
        all_nodes_.erase(it);
        --all_nodes_len_;
    }
    RemoveFromTablesUnsafe(id);
    return true;
}

// Must be called without nodes_mutex_, because FindPeer locks it. A peer that loses its place is
// not erased from all_nodes_ here, only marked and disconnected; it can be the newcomer itself,
// which then also gets RemoveImmediately.
void P2P::AddPeerIntoTargetTableUnsafe(std::vector<PeerID>& table, int max, const PeerRef& peer) {
    TableInsert result = InsertUpdateTopologyDistancePeerIDTable(config_.ID, peer->ID(), table, max);
    if (result.inserted) table = std::move(result.table);
    if (!result.dropped) return;
    PeerRef dropped = FindPeer(*result.dropped);
    if (!dropped) return;
    dropped->RemoveFarawayClose.store(true);
    if (dropped == peer) dropped->RemoveImmediately.store(true);
    dropped->Disconnect();
}

void P2P::UpgradeOneUnfamiliarNodeLevelUnsafe() {
    if (unfamiliar_.empty()) return;
    PeerID id = unfamiliar_.front();
    // The entry leaves the table before the lookup, so an ID whose peer is no longer registered is
    // simply discarded and this call upgrades nobody.
    unfamiliar_.erase(unfamiliar_.begin());
    PeerRef peer = FindPeer(id);
    if (!peer) return;
    if (peer->PublicIpPort()) {
        AddPeerIntoTargetTableUnsafe(backbone_, config_.BackboneNodeTableSizeMax, peer);
    } else {
        AddPeerIntoTargetTableUnsafe(ordinary_, config_.OrdinaryNodeTableSizeMax, peer);
    }
}

// An ID held by another peer is taken over only when both connections have the same remote IP.
// Ports are not compared, so a reconnect from a new port passes, while an unknown address on
// either side means refusal. Introducing the same peer twice gives false, since its entry is still
// there.
bool P2P::IntroduceUnsafe(const PeerRef& peer, bool* replaced_public) {
    if (peer->gone_) return false;
    PeerID id = peer->ID();
    PeerRef old = FindPeer(id);
    if (old && old != peer) {
        net::ConnPtr old_conn = old->Conn();
        net::ConnPtr new_conn = peer->Conn();
        bool same_address = old_conn && new_conn && old_conn->HasRemoteAddr() && new_conn->HasRemoteAddr() &&
                            old_conn->RemoteAddr().ip == new_conn->RemoteAddr().ip;
        if (!same_address) return false;
        // The old connection leaves without a line or a handler call; the new one is announced as an
        // update and inherits what the old one was known to have.
        old->RemoveReplacing.store(true);
        peer->RemoveReplacing.store(true);
        peer->ShareKnowledgeOf(*old);
        if (replaced_public != nullptr) *replaced_public = old->PublicIpPort().has_value();
        {
            std::lock_guard<std::mutex> lock(nodes_mutex_);
            // The old entry goes before its connection is closed. A later DropPeerByConnIDUnsafe
            // for the old connection compares the ConnID, so it leaves the newcomer's entry and
            // the count alone.
            all_nodes_.erase(id);
            --all_nodes_len_;
        }
        RemoveFromTablesUnsafe(id);
        old->Disconnect();
    }
    return AddPeerAllNodesUnsafe(peer);
}

// ---- what the backend and the handlers use ----

void P2P::BroadcastDataMessageToUnawarePeers(uint16_t type, sys::ByteView body, std::string_view kind,
                                             std::string_view key) {
    std::shared_ptr<const sys::Bytes> frame;
    for (const PeerRef& peer : AllPeers()) {
        // The peer is marked as it is tested, so a later broadcast of the same key skips it.
        if (!peer->AddKnowledge(kind, key)) continue;
        // Encoded for the first peer that needs it and shared by the rest: three unaware peers use
        // one buffer, and with none nothing is encoded.
        if (!frame) frame = std::make_shared<const sys::Bytes>(EncodeDataFrame(type, body));
        peer->QueueFrame(frame);
    }
}

void P2P::NoteBlocksDelivered(const PeerPtr& peer, uint64_t count) {
    if (auto ours = std::dynamic_pointer_cast<Peer>(peer)) ours->NoteBlocksDelivered(count);
}

// Tries the first backbone peer, then the first ordinary one, then whichever the map yields first.
// The table lock is released before the lookups, so a chosen peer may be gone by then and the next
// choice is tried. Null means that the map was empty.
PeerPtr P2P::FindAnyOnePeerBetterBePublic() {
    PeerID first_backbone, first_ordinary;
    {
        std::lock_guard<std::mutex> lock(peer_change_mutex_);
        if (!backbone_.empty()) first_backbone = backbone_.front();
        if (!ordinary_.empty()) first_ordinary = ordinary_.front();
    }
    if (!first_backbone.empty()) {
        if (PeerRef peer = FindPeer(first_backbone)) return peer;
    }
    if (!first_ordinary.empty()) {
        if (PeerRef peer = FindPeer(first_ordinary)) return peer;
    }
    std::lock_guard<std::mutex> lock(nodes_mutex_);
    if (all_nodes_.empty()) return nullptr;
    return all_nodes_.begin()->second;
}

std::vector<PeerPtr> P2P::GetAllPeers() {
    std::vector<PeerRef> peers = AllPeers();
    return {peers.begin(), peers.end()};
}

int64_t P2P::PeerLen() {
    std::lock_guard<std::mutex> lock(peer_change_mutex_);
    return all_nodes_len_;
}

}  // namespace tevrin::node::p2pv2
