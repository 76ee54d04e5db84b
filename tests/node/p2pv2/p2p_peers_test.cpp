// Nodes and fake nodes on loopback: dialling, the dial-back test, the tables, replacement of a peer that
// reconnects, knowledge and broadcast, node finding and the upkeep timers.
#include <gtest/gtest.h>

#include "node/p2pv2/p2p_fixture.hpp"
#include "support/closed_port.hpp"

namespace tevrin::node::p2pv2::testing {
namespace {

// Start returns an error value that tests false on success. The configuration holds a plain
// pointer to the Recorder, so the tests declare the Recorder first and it outlives the node.
std::unique_ptr<P2P> Started(P2PConfig config) {
    auto node = NewP2P(std::move(config));
    EXPECT_FALSE(node->Start());
    return node;
}

std::string At(uint16_t port) { return "(127.0.0.1:" + std::to_string(port) + ")"; }

// Two real nodes go through the whole life of a connection: dial, hello, dial-back, tables,
// broadcast, and the disconnect when one stops.
TEST(Peers, DialledNodeIsTestedAnnouncedAndGetsBroadcastsOnce) {
    Recorder ra, rb;
    PeerID ida = RandomId(), idb = RandomId();
    auto a = Started(TestConfig(ida, &ra, "node-a"));
    auto b = Started(TestConfig(idb, &rb, "node-b"));
    ASSERT_TRUE(b->ConnectNodeInitiative(Loopback(a->ListenPort())).ok());

    // B reached A, so A is public to B; A reached B back, so B becomes A's backbone peer.
    ASSERT_TRUE(Eventually([&] { return a->Tables().backbone.size() == 1 && ra.Count("connect") == 1; }));
    ASSERT_TRUE(Eventually([&] { return b->Tables().backbone.size() == 1 && rb.Count("connect") == 1; }));
    EXPECT_EQ(a->Tables().backbone[0], idb);
    EXPECT_TRUE(a->Tables().unfamiliar.empty());
    EXPECT_EQ(b->Tables().backbone[0], ida);
    EXPECT_EQ(ra.Events()[0], "connect node-b" + At(b->ListenPort()));
    EXPECT_EQ(rb.Events()[0], "connect node-a" + At(a->ListenPort()));
    // Each node learns that it is public from the other side, which may come after the connect
    // calls, so this is waited for separately.
    EXPECT_TRUE(Eventually([&] { return a->MyselfIsPublicPeer() && b->MyselfIsPublicPeer(); }));
    EXPECT_EQ(a->PeerLen(), 1);
    auto chosen = a->FindAnyOnePeerBetterBePublic();
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->Describe(), "node-b" + At(b->ListenPort()));

    Bytes block = {1, 2, 3};
    a->BroadcastDataMessageToUnawarePeers(8, block, "block", "k1");
    // Nothing is sent here: the first broadcast noted that B knows block k1. Together with the tx
    // below, B receives two frames and not three.
    a->BroadcastDataMessageToUnawarePeers(8, block, "block", "k1");
    a->BroadcastDataMessageToUnawarePeers(7, Bytes{9}, "tx", "k1");  // another kind, another key space
    ASSERT_TRUE(Eventually([&] { return rb.Received().size() == 2; }));
    // Two frames have already arrived; the pause gives an unwanted third one time to show up
    // before the count is checked again.
    std::this_thread::sleep_for(100ms);
    auto got = rb.Received();
    ASSERT_EQ(got.size(), 2u);
    // Frames of one connection are handled concurrently, so they may reach the handler in any order.
    std::sort(got.begin(), got.end(), [](const auto& x, const auto& y) { return x.type > y.type; });
    EXPECT_EQ(got[0].type, 8);
    EXPECT_EQ(got[0].body, block);
    EXPECT_EQ(got[1].type, 7);
    // The broadcast itself recorded this; B sent nothing back.
    EXPECT_TRUE(a->GetAllPeers()[0]->CheckKnowledge("block", "k1"));
    EXPECT_FALSE(a->GetAllPeers()[0]->CheckKnowledge("block", "k2"));
    // The node's own knowledge is kept apart from that of its peers. AddKnowledge returns true
    // only for a new key, and the kind is part of the key.
    EXPECT_TRUE(a->AddKnowledge("block", "own"));
    EXPECT_FALSE(a->AddKnowledge("block", "own"));
    EXPECT_TRUE(a->CheckKnowledge("block", "own"));
    EXPECT_FALSE(a->CheckKnowledge("tx", "own"));

    b->Stop();
    ASSERT_TRUE(Eventually([&] { return ra.Count("disconnect") == 1; }));
    EXPECT_EQ(ra.Events()[1], "disconnect node-b" + At(b->ListenPort()));
    EXPECT_EQ(a->PeerLen(), 0);
    EXPECT_TRUE(a->Tables().backbone.empty());
    EXPECT_EQ(a->FindAnyOnePeerBetterBePublic(), nullptr);
}

// A peer that returns with its ID from the same address takes over its old entry without the
// backend noticing. The same ID from another address must not push the first connection out.
TEST(Peers, ReconnectWithTheSameIDReplacesTheOldPeerOnce) {
    Recorder rec;
    auto node = Started(TestConfig(RandomId(), &rec));
    uint16_t port = node->ListenPort();
    PeerID id = RandomId();
    ::testing::internal::CaptureStdout();
    auto first = std::make_unique<RawPeer>(port);
    ASSERT_FALSE(first->Hello(id, 1, "dup"));
    ASSERT_TRUE(first->FrameOfType(kFrameHelloReply).ok());
    ASSERT_TRUE(Eventually([&] { return rec.Count("connect") == 1; }));
    // A mark on the old peer object, looked up again after the replacement.
    EXPECT_TRUE(node->GetAllPeers()[0]->AddKnowledge("tx", "t1"));

    // From another address the same ID is refused and the first connection stays.
    RawPeer elsewhere(port, {127, 0, 0, 2});
    ASSERT_FALSE(elsewhere.Hello(id, 1, "dup"));
    EXPECT_TRUE(elsewhere.ClosedWithin(3s));
    // False here means that the 100 ms ran out with the connection still open.
    EXPECT_FALSE(first->ClosedWithin(100ms));

    RawPeer second(port);
    ASSERT_FALSE(second.Hello(id, 1, "dup"));
    ASSERT_TRUE(second.FrameOfType(kFrameHelloReply).ok());
    EXPECT_TRUE(first->ClosedWithin(3s));
    // The raw peer names port 1 in its hello and does not listen there, so it stays unfamiliar and
    // never becomes backbone.
    ASSERT_TRUE(Eventually([&] { return node->Tables().unfamiliar.size() == 1 && node->PeerLen() == 1; }));
    // Leaves time for a late connect or disconnect call, which the next checks rule out.
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(rec.Count("connect"), 1u);  // the backend sees no second connection
    EXPECT_EQ(rec.Count("disconnect"), 0u);
    EXPECT_TRUE(node->GetAllPeers()[0]->CheckKnowledge("tx", "t1"));  // the knowledge moved along
    std::string out = ::testing::internal::GetCapturedStdout();
    size_t update = out.find("[Peer] dup connect update.\n");
    EXPECT_NE(update, std::string::npos) << out;
    // The search goes on behind the first match: "connect update." begins 11 characters into that
    // line, so an offset of 20 skips it and finds only a second one.
    EXPECT_EQ(out.find("connect update.", update + 20), std::string::npos) << out;
    EXPECT_EQ(out.find("disconnect"), std::string::npos) << out;
}

TEST(Peers, DiallingAnIDAlreadyPresentKeepsOnePeer) {
    Recorder rec;
    auto node = Started(TestConfig(Id({}), &rec));
    FakeNode fake(Id({1}));
    ASSERT_TRUE(node->ConnectNodeInitiative(Loopback(fake.Port())).ok());
    ASSERT_TRUE(Eventually([&] { return rec.Count("connect") == 1; }));
    ASSERT_TRUE(node->ConnectNodeInitiative(Loopback(fake.Port())).ok());
    // Both conditions are needed. One connection is also the state before the second dial, so the
    // second hello proves that the dial got as far as the ID, and the count proves that the extra
    // connection was then closed.
    ASSERT_TRUE(Eventually([&] { return fake.Hellos() == 2 && node->Tables().temporary_conns_len == 1; }));
    std::this_thread::sleep_for(200ms);
    P2P::TablesView tables = node->Tables();
    EXPECT_EQ(tables.backbone, std::vector<PeerID>{Id({1})});
    EXPECT_EQ(tables.all_nodes_len, 1);
    EXPECT_EQ(rec.Count("connect"), 1u);
    EXPECT_EQ(rec.Count("disconnect"), 0u);
}

// The node's own ID is all zeros, so the nearest-first order of the table is simply the byte order
// of the IDs: Id({0, 1}) comes before Id({1}), and Id({0x10}) after Id({5}). The table holds five
// by default, which makes the sixth and seventh nodes compete for a place.
TEST(Peers, FullBackboneTable) {
    Recorder rec;
    auto node = Started(TestConfig(Id({}), &rec));
    std::vector<std::unique_ptr<FakeNode>> fakes;
    for (uint8_t b = 1; b <= 5; ++b) {
        fakes.push_back(std::make_unique<FakeNode>(Id({b})));
        ASSERT_TRUE(node->ConnectNodeInitiative(Loopback(fakes.back()->Port())).ok());
    }
    ASSERT_TRUE(Eventually([&] { return rec.Count("connect") == 5; }));
    EXPECT_EQ(node->Tables().backbone, (std::vector<PeerID>{Id({1}), Id({2}), Id({3}), Id({4}), Id({5})}));

    ::testing::internal::CaptureStdout();
    // Farther than all five: closed right after its reply, with no line and no handler call.
    FakeNode far(Id({0x10}));
    ASSERT_TRUE(node->ConnectNodeInitiative(Loopback(far.Port())).ok());
    // The hello shows that the sixth node was reached, the count of five that its connection is
    // gone again.
    ASSERT_TRUE(Eventually([&] { return far.Hellos() == 1 && node->Tables().temporary_conns_len == 5; }));
    // Nearer than the fifth: it goes in and the fifth is closed as faraway.
    FakeNode near(Id({0, 1}));
    ASSERT_TRUE(node->ConnectNodeInitiative(Loopback(near.Port())).ok());
    ASSERT_TRUE(Eventually([&] { return rec.Count("disconnect") == 1; }));
    std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(node->Tables().backbone, (std::vector<PeerID>{Id({0, 1}), Id({1}), Id({2}), Id({3}), Id({4})}));
    // Five at first and the nearer one; the node that was too far caused no connect call.
    EXPECT_EQ(rec.Count("connect"), 6u);
    auto events = rec.Events();  // the new peer's connect and the old one's disconnect may come in any order
    EXPECT_NE(std::find(events.begin(), events.end(), "disconnect fake" + At(fakes[4]->Port())),
              events.end());
    EXPECT_NE(
        out.find("[Peer] fake" + std::string(" ") + At(fakes[4]->Port()) + " topology faraway disconnect.\n"),
        std::string::npos)
        << out;
    // The refused node must leave no trace in the output, so its ID is searched for in hex.
    EXPECT_EQ(out.find(core::sys::ToHex(core::sys::AsBytes(Id({0x10})))), std::string::npos) << out;
    EXPECT_EQ(node->PeerLen(), 5);
}

// Follows peers out of the unfamiliar table by both ways: pushed out when it is full, and promoted
// by the timer when they are old enough.
TEST(Peers, UnfamiliarOverflowAndPromotionByAge) {
    Recorder rec;
    P2PConfig config = TestConfig(Id({}), &rec);
    config.UnfamiliarNodeTableSizeMax = 3;
    // The boot node tick also drives the promotion, so it has to be short although no boot node is
    // configured.
    config.Tuning.BootNodesTick = 100ms;
    config.Tuning.PromoteUnfamiliarAfter = 1s;
    auto node = Started(config);
    std::vector<std::unique_ptr<RawPeer>> peers;
    std::vector<PeerID> ids = {Id({1}), Id({2}), Id({3}), Id({4})};
    for (const PeerID& id : ids) {
        peers.push_back(std::make_unique<RawPeer>(node->ListenPort()));
        ASSERT_FALSE(peers.back()->Hello(id));
        // Waiting for each peer before the next one connects fixes their order of arrival, so that
        // Id({1}) is surely the oldest.
        ASSERT_TRUE(Eventually([&] { return node->PeerLen() == static_cast<int64_t>(peers.size()); }));
    }
    // The fourth made the oldest move on; nothing answered its dial-back, so it is ordinary.
    P2P::TablesView tables = node->Tables();
    EXPECT_EQ(tables.unfamiliar, (std::vector<PeerID>{Id({2}), Id({3}), Id({4})}));
    EXPECT_EQ(tables.ordinary, std::vector<PeerID>{Id({1})});

    // With a backbone peer present, the timer promotes the oldest unfamiliar peer once it is old enough.
    FakeNode backbone(Id({9}));
    ASSERT_TRUE(node->ConnectNodeInitiative(Loopback(backbone.Port())).ok());
    // The three remaining peers must first reach an age of 1s, hence a longer limit than usual.
    ASSERT_TRUE(Eventually([&] { return node->Tables().ordinary.size() == 4; }, 5s));
    EXPECT_EQ(node->Tables().ordinary, (std::vector<PeerID>{Id({1}), Id({2}), Id({3}), Id({4})}));
    EXPECT_TRUE(node->Tables().unfamiliar.empty());
}

// Two peers connect and fall silent, but one answers pings. With these values a ping is due after
// 300 ms of silence and the drop after 1200 ms, so a peer gets several chances to answer before it
// is closed.
TEST(Peers, QuietPeersArePingedAndIdleOnesDropped) {
    Recorder rec;
    P2PConfig config = TestConfig(RandomId(), &rec);
    config.Tuning.PingTick = 100ms;
    config.Tuning.PingQuietAfter = 300ms;
    config.Tuning.IdleDropTick = 100ms;
    config.Tuning.DropQuietAfter = 1200ms;
    auto node = Started(config);
    ::testing::internal::CaptureStdout();
    RawPeer quiet(node->ListenPort());
    ASSERT_FALSE(quiet.Hello(RandomId(), 1, "quiet"));
    RawPeer lively(node->ListenPort());
    ASSERT_FALSE(lively.Hello(RandomId(), 1, "lively"));
    // Taken after the hellos, so the silence of the quiet peer began a little earlier. The check
    // below therefore asks for 1s and not for the full 1200 ms.
    auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(Eventually([&] { return rec.Count("connect") == 2; }));

    std::atomic<bool> stop{false};
    std::atomic<int> pings{0};
    // Answers for the lively peer while the main thread waits on the quiet one. The read limit of
    // 100 ms lets the loop notice `stop`.
    std::thread answer([&] {
        while (!stop.load()) {
            auto frame = lively.Frame(100ms);
            if (frame.ok() && (*frame)[0] == kFramePing) {
                ++pings;
                (void)lively.Send(kFramePong);
            }
        }
    });
    EXPECT_TRUE(quiet.FrameOfType(kFramePing, 2s).ok());
    EXPECT_TRUE(quiet.ClosedWithin(4s));
    EXPECT_GE(std::chrono::steady_clock::now() - start, 1s);
    ASSERT_TRUE(Eventually([&] { return rec.Count("disconnect") == 1; }));
    // By now the lively peer has also been connected for longer than 1200 ms, so only its pongs
    // can have kept it.
    std::this_thread::sleep_for(500ms);
    stop = true;
    answer.join();
    EXPECT_GE(pings.load(), 1);
    EXPECT_EQ(node->PeerLen(), 1);  // the one that answered stays
    EXPECT_EQ(rec.Events().back(), "disconnect quiet");
    std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("[Peer] quiet active overtime disconnect.\n"), std::string::npos) << out;
}

TEST(Peers, BootNodesAreDialledAgainOnlyWhileThereIsNoBackbonePeer) {
    // Stands for a boot node that refuses connections; it is kept for the whole test so that the
    // port stays closed.
    const tevrin::testing::ClosedPort closed;
    const uint16_t closed_port = closed.Port();
    ASSERT_NE(closed_port, 0);
    const std::string warning =
        "[P2P] !!!Warning!!! Not configurate or find any boot nodes! p2p may cannot synchronize data.\n";
    const std::string failure = "[P2P Error] Try notifyConnect To Static Boot Node: dial tcp 127.0.0.1:" +
                                std::to_string(closed_port) + ": connect: Connection refused\n";
    struct Case {
        const char* name;
        std::vector<TcpAddr> boot;
        std::string line;
    } cases[] = {{"none configured", {}, warning}, {"unreachable", {Loopback(closed_port)}, failure}};
    for (const auto& c : cases) {
        Recorder rec;
        P2PConfig config = TestConfig(RandomId(), &rec);
        config.StaticVnodeAddrs = c.boot;
        config.Tuning.BootNodesTick = 200ms;
        ::testing::internal::CaptureStdout();
        auto node = Started(config);
        std::this_thread::sleep_for(1s);
        // Stopped before the captured text is fetched, so that no tick prints in between.
        node->Stop();
        std::string out = ::testing::internal::GetCapturedStdout();
        size_t count = 0;
        for (size_t at = out.find(c.line); at != std::string::npos; at = out.find(c.line, at + 1)) ++count;
        // One line at the start and one per 200 ms could give about six in a second; asking for
        // three leaves room for a slow machine.
        EXPECT_GE(count, 3u) << c.name << ": at start and at each tick\n" << out;
    }

    // Once the boot node is a backbone peer, the ticks leave it alone.
    FakeNode boot(Id({1}));
    Recorder rec;
    P2PConfig config = TestConfig(Id({}), &rec);
    config.StaticVnodeAddrs = {Loopback(boot.Port())};
    config.Tuning.BootNodesTick = 200ms;
    auto node = Started(config);
    ASSERT_TRUE(Eventually([&] { return node->Tables().backbone.size() == 1; }));
    std::this_thread::sleep_for(800ms);
    // Some four ticks have passed, and a new dial would have shown as a second hello.
    EXPECT_EQ(boot.Hellos(), 1);
}

// One run of node finding from start to end: ask the boot node, drop records that cannot be used,
// ask and then dial the node that is left.
TEST(Peers, NodeFindingDialsTheNodesItFindsAndSkipsBadRecords) {
    Recorder rec;
    PeerID own = Id({});
    P2PConfig config = TestConfig(own, &rec);
    // TestConfig turns node finding off, so the tests that need it turn it on again.
    config.DisableFindNodes = false;
    auto node = Started(config);
    FakeNode found(Id({2}));
    FakeNode boot(Id({1}));
    // Only the last record is usable. The first three carry an unspecified, a multicast and a
    // broadcast address with a port that really listens, so the address alone must rule them out;
    // the fourth carries the node's own ID. That is why the summary line says 1.
    boot.SetAnswer({
        {TcpAddr::FromIPv4({0, 0, 0, 0}, found.Port()), Id({3})},
        {TcpAddr::FromIPv4({224, 0, 0, 1}, found.Port()), Id({4})},
        {TcpAddr::FromIPv4({255, 255, 255, 255}, found.Port()), Id({5})},
        {Loopback(1), own},
        {Loopback(found.Port()), found.ID()},
    });
    ::testing::internal::CaptureStdout();
    // The first backbone entry starts a run: it asks the boot node, then dials what it found.
    ASSERT_TRUE(node->ConnectNodeInitiative(Loopback(boot.Port())).ok());
    ASSERT_TRUE(Eventually([&] { return node->Tables().backbone.size() == 2; }));
    EXPECT_EQ(node->Tables().backbone, (std::vector<PeerID>{Id({1}), Id({2})}));
    std::this_thread::sleep_for(500ms);  // the run's settle wait and summary line
    std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("[P2P] find 1 nearest public nodes to update topology table, \n"), std::string::npos)
        << out;
    EXPECT_NE(out.find("[P2P] connected peers: 2 public, 0 private, total: 2 nodes, 2 conns.\n"),
              std::string::npos)
        << out;
    EXPECT_EQ(boot.FindNodesAsked(), 1);
    EXPECT_EQ(found.FindNodesAsked(), 1);  // asked as well, before it was dialled
    EXPECT_EQ(found.Hellos(), 1);
    EXPECT_EQ(node->PeerLen(), 2);
}

// In a chain where each node knows only the next, either limit must stop the walk at the same
// place: nodes 1 and 2 are asked, node 3 is learned from node 2 but not asked, and node 4 stays
// unknown. The other limit is set high in each case, so that only the named one can be the cause.
TEST(Peers, NodeFindingWalkIsBoundedInDepthAndAsks) {
    struct Case {
        const char* name;
        size_t max_depth;
        size_t max_asks;
    } cases[] = {{"depth", 2, 32}, {"asks", 8, 2}};
    for (const auto& c : cases) {
        Recorder rec;
        P2PConfig config = TestConfig(Id({}), &rec);
        config.DisableFindNodes = false;
        // Far more than the chain can yield, so that the walk does not end because enough nodes
        // were collected.
        config.Tuning.FindNodesCollectMax = 100;
        config.Tuning.FindNodesMaxDepth = c.max_depth;
        config.Tuning.FindNodesMaxAsks = c.max_asks;
        auto node = Started(config);
        // A chain: each node names the next one only.
        std::vector<std::unique_ptr<FakeNode>> chain;
        for (uint8_t i = 1; i <= 4; ++i) chain.push_back(std::make_unique<FakeNode>(Id({i})));
        // The last node gets no answer set and would reply with an empty list.
        for (size_t i = 0; i + 1 < chain.size(); ++i) {
            chain[i]->SetAnswer({{Loopback(chain[i + 1]->Port()), chain[i + 1]->ID()}});
        }
        ::testing::internal::CaptureStdout();
        ASSERT_TRUE(node->ConnectNodeInitiative(Loopback(chain[0]->Port())).ok());
        ASSERT_TRUE(Eventually([&] { return chain[1]->FindNodesAsked() == 1; })) << c.name;
        // Node 1 was dialled by the test, nodes 2 and 3 by the run: a node found at the limit is
        // still dialled, though not asked.
        ASSERT_TRUE(Eventually([&] { return node->Tables().backbone.size() == 3; })) << c.name;
        (void)::testing::internal::GetCapturedStdout();
        EXPECT_EQ(chain[0]->FindNodesAsked(), 1) << c.name;
        EXPECT_EQ(chain[2]->FindNodesAsked(), 0) << c.name;
        EXPECT_EQ(chain[3]->Hellos(), 0) << c.name;  // never heard of
    }
}

}  // namespace
}  // namespace tevrin::node::p2pv2::testing
