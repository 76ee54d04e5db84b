// Keeping the peer set alive: the upkeep loop's four timers, the boot-node dial and node finding.
#include <algorithm>
#include <string>

#include "core/sys/output.hpp"
#include "core/sys/sprintf.hpp"
#include "node/p2pv2/frame.hpp"
#include "node/p2pv2/p2p.hpp"

namespace tevrin::node::p2pv2 {

namespace sys = core::sys;
namespace net = core::sys::net;

// Dials the configured addresses one after another on the caller's thread. A failed dial is
// printed and the next address is tried, so one dead boot node does not hide the others.
void P2P::TryConnectToStaticBootNodes() {
    if (config_.StaticVnodeAddrs.empty()) {
        sys::PrintLine(
            "[P2P] !!!Warning!!! Not configurate or find any boot nodes! p2p may cannot synchronize data.");
        return;
    }
    for (const net::TcpAddr& addr : config_.StaticVnodeAddrs) {
        // Asked before each dial, so a stop does not have to wait for the rest of the list.
        if (stopped_flag_.load()) return;
        sys::Result<net::ConnPtr> conn = ConnectNodeInitiative(addr);
        if (!conn.ok())
            sys::PrintLine("[P2P Error] Try notifyConnect To Static Boot Node: " + conn.error().text());
    }
}

// Runs the four ticks one at a time on the calling thread until a stop is seen, so a slow tick
// delays the others but never overlaps them.
void P2P::Loop() {
    struct Timer {
        Duration period;
        void (P2P::*tick)();
        net::Clock::time_point next;
    };
    auto now = net::Clock::now();
    // A zero or negative period is raised to one unit of Duration, so that adding it moves the
    // timer forward.
    auto at_least = [](Duration d) { return std::max(d, Duration(1)); };
    Timer timers[] = {
        {at_least(config_.Tuning.FindNodesTick), &P2P::OnFindNodesTick, {}},
        {at_least(config_.Tuning.IdleDropTick), &P2P::OnIdleDropTick, {}},
        {at_least(config_.Tuning.PingTick), &P2P::OnPingTick, {}},
        {at_least(config_.Tuning.BootNodesTick), &P2P::OnBootNodesTick, {}},
    };
    // The first tick of each timer comes a full period after the start.
    for (auto& timer : timers) timer.next = now + timer.period;
    for (;;) {
        net::Clock::time_point next = timers[0].next;
        for (const auto& timer : timers) next = std::min(next, timer.next);
        {
            std::unique_lock<std::mutex> lock(stop_mutex_);
            // With a predicate, wait_until returns the predicate's value: true means stopping,
            // false means the earliest timer is due. Spurious wake-ups are absorbed, and the lock
            // is gone before the ticks run.
            if (stop_wake_.wait_until(lock, next, [this] { return stopping_; })) return;
        }
        for (auto& timer : timers) {
            // The clock is read again for each timer, so one that falls due during an earlier tick
            // still runs in this pass.
            if (net::Clock::now() < timer.next) continue;
            (this->*timer.tick)();
            if (stopped_flag_.load()) return;
            // Ticks missed while busy collapse into one that follows at once.
            timer.next += timer.period;
            auto after = net::Clock::now();
            // With a period of 10 s, a tick due at 100 that ends at 135 would next be due at 110.
            // It is set to 135, giving one catch-up tick instead of three.
            if (timer.next < after) timer.next = after;
        }
    }
}

void P2P::OnFindNodesTick() {
    bool has_backbone = false;
    {
        // Held only for the test: FindNodes locks the same non-recursive mutex on this thread.
        std::lock_guard<std::mutex> lock(peer_change_mutex_);
        has_backbone = !backbone_.empty();
    }
    if (has_backbone) {
        FindNodes();
    } else {
        TryConnectToStaticBootNodes();
    }
}

void P2P::OnIdleDropTick() {
    auto now = net::Clock::now();
    for (const PeerRef& peer : AllPeers()) {
        if (now - peer->ActiveTime() > config_.Tuning.DropQuietAfter) {
            // Set before the connection is shut down, so that NotifyClose finds the reason when it
            // reports the end.
            peer->RemoveActiveOvertime.store(true);
            peer->Disconnect();
        }
    }
}

void P2P::OnPingTick() {
    auto now = net::Clock::now();
    std::shared_ptr<const sys::Bytes> ping;
    for (const PeerRef& peer : AllPeers()) {
        if (now - peer->ActiveTime() > config_.Tuning.PingQuietAfter) {
            // Encoded at the first quiet peer and shared by the others; when no peer is quiet
            // nothing is encoded.
            if (!ping) ping = std::make_shared<const sys::Bytes>(EncodeFrame(kFramePing, {}));
            peer->QueueFrame(ping);  // never holds up the loop on a peer that does not read
        }
    }
}

// Without backbone peers this falls back to the boot nodes. Otherwise it handles at most the front
// entry of unfamiliar_ per tick, either removing or promoting it.
void P2P::OnBootNodesTick() {
    bool has_backbone = false;
    {
        std::lock_guard<std::mutex> lock(peer_change_mutex_);
        has_backbone = !backbone_.empty();
    }
    if (!has_backbone) {
        TryConnectToStaticBootNodes();
        return;
    }
    std::lock_guard<std::mutex> lock(peer_change_mutex_);
    // Tested under the same lock as front(), which must not be called on an empty table.
    if (unfamiliar_.empty()) return;
    PeerRef oldest = FindPeer(unfamiliar_.front());
    if (!oldest) {
        // An ID that no longer has a peer would otherwise stay at the front and keep the entries
        // behind it from being considered.
        unfamiliar_.erase(unfamiliar_.begin());
    } else if (net::Clock::now() - oldest->CreateTime() > config_.Tuning.PromoteUnfamiliarAfter) {
        UpgradeOneUnfamiliarNodeLevelUnsafe();
    }
}

void P2P::FindNodes() {
    if (config_.DisableFindNodes) return;
    uint32_t idle = 0;
    // Swapping 0 for 1 admits one search at a time; a second caller returns without waiting. Any
    // exit added below must still reset the flag, or later searches are refused.
    if (!is_in_finding_node_.compare_exchange_strong(idle, 1)) return;

    std::vector<FdNodes> collected;
    std::unordered_set<std::string> visited;
    size_t asks = 0;
    DoFindNearestPublicNodes(nullptr, collected, visited, 0, asks);

    // Each piece of the report goes out in one write, so other threads' lines cannot split it.
    std::string head = "[P2P] ";
    if (!collected.empty())
        head += sys::Sprintf("find %d nearest public nodes to update topology table, ", collected.size());
    size_t dialled = 0;
    for (auto it = collected.rbegin(); it != collected.rend(); ++it) {
        bool admit = false;
        {
            std::lock_guard<std::mutex> lock(peer_change_mutex_);
            // Asked afresh for each node, because backbone_ can change while the lock is free
            // during a dial.
            admit = IsCanUpdateTopologyDistancePeerIDTable(config_.ID, it->ID, backbone_,
                                                           config_.BackboneNodeTableSizeMax);
        }
        // Skips instead of returning on a stop, so the flag is still reset at the end.
        if (!admit || stopped_flag_.load()) continue;
        // The first dial prints the count on its own line. If nothing is dialled, the count stays
        // in head and shares a line with the totals.
        if (dialled++ == 0) {
            sys::Print(head + "\n");
            head = "[P2P] ";
        }
        (void)ConnectNodeInitiative(it->TcpAddr);
    }
    if (dialled > 0) SleepUnlessStopping(config_.Tuning.FindNodesSettleWait);
    TablesView view = Tables();
    sys::Print(head + sys::Sprintf("connected peers: %d public, %d private, total: %d nodes, %d conns.\n",
                                   view.backbone.size(), view.ordinary.size(), view.all_nodes_len,
                                   view.temporary_conns_len));
    is_in_finding_node_.store(0);
}

// Walks depth first. A null node is the root, whose candidates come from backbone_; any other node
// is collected if new, then asked for its own neighbours.
void P2P::DoFindNearestPublicNodes(const FdNodes* node, std::vector<FdNodes>& collected,
                                   std::unordered_set<std::string>& visited, size_t depth, size_t& asks) {
    const size_t limit = config_.Tuning.FindNodesCollectMax;
    if (node != nullptr) {
        // Keyed by address, so an address offered under several IDs is asked only once.
        if (!visited.insert(node->TcpAddr.ToString()).second) return;
        if (node->ID == config_.ID) return;  // never ask or collect this node itself
        bool known =
            FindPeer(node->ID) != nullptr || std::any_of(collected.begin(), collected.end(),
                                                         [&](const FdNodes& c) { return c.ID == node->ID; });
        // A known node is not collected but is still asked below, since its answer can lead to new
        // ones.
        if (!known) collected.push_back(*node);
    }
    if (collected.size() >= limit || stopped_flag_.load()) return;

    std::vector<FdNodes> candidates;
    if (node != nullptr) {
        // The walk is bounded in questions and in hops, whatever the answers say.
        if (depth > config_.Tuning.FindNodesMaxDepth || asks >= config_.Tuning.FindNodesMaxAsks) return;
        // Counted before the query, so failed queries use up the allowance too. With a maximum
        // depth of 2, backbone peers (1) and their answers (2) are asked, while nodes at depth 3
        // are only collected.
        ++asks;
        candidates = ReadEffectivePublicNodesFromTcpTimeout(node->TcpAddr);
    } else {
        // Covers only the gathering of candidates; it is released before the recursion starts any
        // network query.
        std::lock_guard<std::mutex> lock(peer_change_mutex_);
        for (const PeerID& id : backbone_) {
            PeerRef peer = FindPeer(id);
            if (!peer) continue;
            if (std::optional<net::TcpAddr> addr = peer->PublicIpPort())
                candidates.push_back(FdNodes{*addr, id});
        }
    }
    for (const FdNodes& candidate : candidates) {
        DoFindNearestPublicNodes(&candidate, collected, visited, depth + 1, asks);
        if (collected.size() >= limit) return;
    }
}

std::vector<FdNodes> P2P::ReadEffectivePublicNodesFromTcpTimeout(const net::TcpAddr& addr) {
    const P2PTuning& tuning = config_.Tuning;
    net::Deadline deadline = net::DeadlineIn(tuning.FindNodesQueryTimeout);
    // Gives each step what is left of the one overall deadline, never below zero. If 4 s of a 5 s
    // query went into dialling, the handshake gets at most 1 s.
    auto remaining = [&] { return std::max(net::Clock::duration(0), deadline - net::Clock::now()); };
    sys::Result<net::ConnPtr> dialled =
        net::Conn::Dial(addr, std::min<net::Clock::duration>(tuning.FindNodesDialTimeout, remaining()));
    if (!dialled.ok()) return {};
    net::ConnPtr conn = *dialled;
    // From here on failures set ok to false instead of returning, so that shutdown and untracking
    // happen on each path.
    TrackSideConn(conn);
    sys::Bytes records;
    bool ok = !DoTcpMsgHandshakeSignalIfErrorClose(
                  *conn, std::min<net::Clock::duration>(tuning.HandshakeTimeout, remaining())) &&
              !SendTcpMsg(conn.get(), kFrameFindNodes, {}, deadline);
    if (ok) {
        uint8_t count = 0;
        // The count is checked before the buffer is sized, so an answer cannot demand more than
        // FindNodesAnswerMax records.
        ok = !conn->ReadFull({&count, 1}, deadline) && count != 0 && count <= tuning.FindNodesAnswerMax;
        if (ok) {
            records.resize(size_t{count} * kPeerRecordSize);
            ok = !conn->ReadFull(records, deadline);
        }
    }
    conn->Shutdown();
    UntrackSideConn(conn);
    if (!ok) return {};

    std::vector<FdNodes> found = ParseFindNodesFromBytes(records);
    std::vector<PeerID> order;
    const int order_max = static_cast<int>(std::max<size_t>(1, tuning.FindNodesAnswerMax));
    for (const FdNodes& node : found) {
        if (!IsDialableFoundAddress(node.TcpAddr) || FindPeer(node.ID) != nullptr) continue;
        // Builds the order by inserting one ID at a time into a table bounded by order_max; a
        // refused ID leaves the order unchanged.
        TableInsert result = InsertUpdateTopologyDistancePeerIDTable(config_.ID, node.ID, order, order_max);
        if (result.inserted) order = std::move(result.table);
    }
    std::vector<FdNodes> answer;
    for (const PeerID& id : order) {
        // The address is tested again because the same ID may appear earlier in found with an
        // address that cannot be dialled.
        auto it = std::find_if(found.begin(), found.end(), [&](const FdNodes& n) {
            return n.ID == id && IsDialableFoundAddress(n.TcpAddr);
        });
        if (it != found.end()) answer.push_back(*it);
    }
    return answer;
}

}  // namespace tevrin::node::p2pv2
