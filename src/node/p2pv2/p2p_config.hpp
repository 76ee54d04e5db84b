// Configuration of the peer network: identity, listen port, boot nodes, switches, table sizes, and
// every time-out, period and limit of the network (settings of their own so tests can shorten them).
// Built by NewP2PConfig on the start-up thread; read-only once the network is built from it.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/interfaces/p2p.hpp"
#include "core/sys/config.hpp"
#include "core/sys/net/tcp_addr.hpp"
#include "node/p2pv2/topology.hpp"

namespace tevrin::node::p2pv2 {

using namespace std::chrono_literals;
using Duration = std::chrono::milliseconds;

inline constexpr int64_t kDefaultListenPort = 3331;
inline constexpr int kBackboneNodeTableSizeMax = 5;      // peers
inline constexpr int kOrdinaryNodeTableSizeMax = 32;     // peers
inline constexpr int kUnfamiliarNodeTableSizeMax = 128;  // peers

// Time-outs, periods and limits. The first group is the protocol's own; the rest bound what one
// remote side can make the node hold.
struct P2PTuning {
    Duration HandshakeTimeout = 10s;          // sending and receiving the signal together
    Duration DialTimeout = 10s;               // dialling a peer to keep
    Duration DialBackTimeout = 5s;            // dialling back an accepted peer to test it
    Duration FindNodesDialTimeout = 5s;       // dialling a node to ask it for nodes
    Duration FindNodesQueryTimeout = 10s;     // a whole find-nodes question
    Duration ProbeTimeout = 10s;              // a dial-back probe connection, once connected
    Duration BootNodesTick = 70s;             // unfamiliar promotion, boot nodes while no backbone peer
    Duration PingTick = 180s;                 // pinging quiet peers
    Duration IdleDropTick = 300s;             // dropping idle peers
    Duration FindNodesTick = 4620s;           // node finding
    Duration PingQuietAfter = 300s;           // silence after which a peer is pinged
    Duration DropQuietAfter = 600s;           // silence after which a peer is dropped
    Duration PromoteUnfamiliarAfter = 1800s;  // age of the oldest unfamiliar peer before promotion
    Duration FindNodesSettleWait = 2s;        // after dialling found nodes, before the summary line

    Duration FirstFrameTimeout = 30s;      // a connection must deliver its first whole frame by then
    Duration IntroductionTimeout = 30s;    // from its opening to the end of the hello exchange
    Duration SendTimeout = 20s;            // one frame's write; a peer that does not read is dropped
    size_t MaxAcceptedConns = 256;         // accepted connections open at once
    size_t MaxConnsPerIP = 8;              // accepted connections open at once from one address
    size_t FrameWorkers = 16;              // threads handling received frames
    size_t FrameQueue = 256;               // received frames waiting for a worker
    size_t FramesInFlightPerConn = 8;      // frames of one connection read but not yet handled
    size_t MaxQueuedSendBytes = 32 << 20;  // bytes waiting to be written to one peer
    size_t ProtectLongestServing = 8;      // introduced accepted peers no newcomer evicts, oldest first
    size_t ProtectBlockDeliverers = 8;     // accepted peers no newcomer evicts, most blocks delivered first
    size_t KnowledgeSetMax = 120;          // keys per kind and peer
    size_t FindNodesCollectMax = 8;        // new nodes collected per node finding run
    size_t FindNodesAnswerMax = 200;       // records accepted in one find-nodes answer
    size_t FindNodesAnswerRecords = 100;   // records this node puts in its own answer
    size_t FindNodesMaxAsks = 32;          // nodes asked per node finding run
    size_t FindNodesMaxDepth = 4;          // hops from the backbone peers a run asks at most
    // The frames of one connection cost units (a ping 1, a data message what DataMessageCost says); a
    // connection gets FrameBudgetPerSecond units a second, saved up to FrameBudgetBurst. Beyond that its
    // reader waits, and once it has waited for more than FloodStrikesMax units the peer is dropped.
    uint32_t FrameBudgetBurst = 1000;     // units
    uint32_t FrameBudgetPerSecond = 200;  // units a second
    uint32_t FloodStrikesMax = 1000;      // units waited for
};

struct P2PConfig {
    std::string Datadir;
    std::string Name;
    PeerID ID;
    std::vector<core::sys::net::TcpAddr> StaticVnodeAddrs;
    int64_t TCPListenPort = kDefaultListenPort;
    bool BootNodeFastSync = false;
    bool DisableFindNodes = false;
    int BackboneNodeTableSizeMax = kBackboneNodeTableSizeMax;
    int OrdinaryNodeTableSizeMax = kOrdinaryNodeTableSizeMax;
    int UnfamiliarNodeTableSizeMax = kUnfamiliarNodeTableSizeMax;

    // The backend, which receives the data messages and the connect notifications; may stay null.
    core::interfaces::P2PMsgDataHandler* MsgHandler = nullptr;
    // The budget units a data message of the type costs; every type costs 1 when unset.
    std::function<uint32_t(uint16_t type)> DataMessageCost;
    P2PTuning Tuning;
};

// Test-only: the whole-program tests fill the accepted-connection table with a few connections by
// naming a smaller cap in this environment variable (a positive whole number); there is no key for it.
inline constexpr const char* kTestMaxAcceptedConnsEnv = "TEVRIN_TEST_P2P_MAX_ACCEPTED_CONNS";

// Reads section `p2p` and the node ID file (making and saving a new ID when there is none). An
// unresolvable boot node prints "[P2P Config Error] <reason>" and ends the process.
P2PConfig NewP2PConfig(core::sys::Inicnf& cnf);

}  // namespace tevrin::node::p2pv2
