// A raw socket client against a listening node: frame rules, introductions and the limits that keep
// one remote side from holding the node's memory or threads.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include "node/p2pv2/p2p_fixture.hpp"

namespace tevrin::node::p2pv2::testing {
namespace {

class WireTest : public ::testing::Test {
  protected:
    P2P& Start(P2PConfig config) {
        node_ = NewP2P(std::move(config));
        EXPECT_FALSE(node_->Start());
        return *node_;
    }
    P2P& Start() { return Start(TestConfig(id_, &recorder_)); }
    uint16_t Port() const { return node_->ListenPort(); }

    PeerID id_ = RandomId();
    Recorder recorder_;
    std::unique_ptr<P2P> node_;
};

TEST_F(WireTest, FrameRules) {
    Start();
    // A client that never sends its signal does not hold up the next one.
    RawPeer slow(Port(), false);
    auto begun = std::chrono::steady_clock::now();
    { RawPeer quick(Port()); }
    EXPECT_LT(std::chrono::steady_clock::now() - begun, 1s);

    Bytes id(id_.begin(), id_.end());
    Bytes large_unknown(4 + kFrameLengthMax, 0);  // the largest frame, of a type nobody handles
    PutUint32(large_unknown.data(), kFrameLengthMax);
    large_unknown[4] = 7;
    large_unknown.insert(large_unknown.end(), {0, 0, 0, 1, kFramePing});
    struct Case {
        const char* name;
        Bytes send;
        Bytes want;
        bool closes;
    } cases[] = {
        {"ping gets a pong", {0, 0, 0, 1, 3}, {0, 0, 0, 1, 4}, false},
        {"probe gets the bare ID", {0, 0, 0, 1, 201}, id, true},
        {"find nodes alone", {0, 0, 0, 1, 202}, {0}, true},
        {"length 0", {0, 0, 0, 0}, {}, true},
        {"length 10485761", {0, 0xA0, 0, 1, 3}, {}, true},
        {"unknown type ignored", {0, 0, 0, 2, 9, 9, 0, 0, 0, 1, 3}, {0, 0, 0, 1, 4}, false},
        {"length 10485760 is read", large_unknown, {0, 0, 0, 1, 4}, false},
        {"pong and a short data frame need no answer",
         {0, 0, 0, 1, 4, 0, 0, 0, 2, 255, 1, 0, 0, 0, 1, 3},
         {0, 0, 0, 1, 4},
         false},
    };
    for (const auto& c : cases) {
        RawPeer peer(Port());
        ASSERT_FALSE(peer.SendRaw(c.send)) << c.name;
        EXPECT_EQ(peer.Read(c.want.size()), c.want) << c.name;
        EXPECT_EQ(peer.ClosedWithin(c.closes ? 3s : 200ms), c.closes) << c.name;
    }

    // A wrong signal: the node's own goes out first, then the connection ends.
    RawPeer wrong(Port(), false);
    ASSERT_FALSE(wrong.SendRaw(core::sys::AsBytes("GET ")));
    EXPECT_EQ(wrong.Read(4), Bytes(kHandshakeSignal.begin(), kHandshakeSignal.end()));
    EXPECT_TRUE(wrong.ClosedWithin(3s));
}

TEST_F(WireTest, DataFramesReachTheHandler) {
    Start();
    RawPeer peer(Port());
    ASSERT_FALSE(peer.SendRaw(Bytes{0, 0, 0, 1, 255, 0, 0, 0, 2, 255, 7}));  // too short: ignored
    ASSERT_FALSE(peer.SendRaw(Bytes{0, 0, 0, 3, 255, 0, 7}));
    ASSERT_FALSE(peer.SendRaw(Bytes{0, 0, 0, 6, 255, 1, 2, 'a', 'b', 'c'}));
    ASSERT_TRUE(Eventually([&] { return recorder_.Received().size() >= 2; }));
    std::this_thread::sleep_for(100ms);
    auto got = recorder_.Received();
    ASSERT_EQ(got.size(), 2u);
    std::sort(got.begin(), got.end(), [](const auto& a, const auto& b) { return a.type < b.type; });
    EXPECT_EQ(got[0].type, 7);
    EXPECT_TRUE(got[0].body.empty());
    EXPECT_EQ(got[1].type, 0x0102);
    EXPECT_EQ(got[1].body, Bytes({'a', 'b', 'c'}));
}

TEST_F(WireTest, Introduction) {
    Start();
    PeerID other = RandomId();
    {
        RawPeer peer(Port());
        Bytes payload = HelloPayload(1, other, "raw");
        ASSERT_FALSE(peer.Send(kFrameHello, ByteView(payload).first(35)));  // L = 36
        payload.push_back('!');
        ASSERT_FALSE(peer.Send(kFrameHello, payload));  // L = 38
        EXPECT_FALSE(peer.Frame(300ms).ok());
        EXPECT_EQ(node_->PeerLen(), 0);

        ASSERT_FALSE(peer.Hello(other, 1, "raw-peer-with-a-long-name"));
        auto reply = peer.Frame();
        ASSERT_TRUE(reply.ok());
        Bytes want = {kFrameHelloReply};
        want.insert(want.end(), id_.begin(), id_.end());
        for (char c : std::string_view("node            ")) want.push_back(static_cast<uint8_t>(c));
        EXPECT_EQ(*reply, want);
        ASSERT_FALSE(peer.Hello(RandomId()));  // a second hello is ignored
        EXPECT_FALSE(peer.Frame(300ms).ok());
        // Nothing answers on port 1, so the peer stays unfamiliar and is announced after the test.
        ASSERT_TRUE(Eventually([&] { return recorder_.Count("connect") == 1; }));
        EXPECT_EQ(recorder_.Events()[0], "connect raw-peer-with-a-");
        P2P::TablesView tables = node_->Tables();
        EXPECT_EQ(tables.unfamiliar, std::vector<PeerID>{other});
        EXPECT_TRUE(tables.backbone.empty());
        EXPECT_EQ(tables.all_nodes_len, 1);
    }
    ASSERT_TRUE(Eventually([&] { return recorder_.Count("disconnect") == 1; }));
    EXPECT_EQ(node_->PeerLen(), 0);
    EXPECT_TRUE(node_->Tables().unfamiliar.empty());

    // Refused: our own ID, and a listen port TCP cannot have.
    struct Case {
        const char* name;
        Bytes hello;
    } refused[] = {
        {"own ID", HelloPayload(1, id_, "me")},
        {"port 65536", HelloPayload(65536, RandomId(), "big")},
    };
    for (const auto& c : refused) {
        RawPeer peer(Port());
        ASSERT_FALSE(peer.Send(kFrameHello, c.hello)) << c.name;
        EXPECT_TRUE(peer.ClosedWithin(3s)) << c.name;
    }
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(recorder_.Count("connect"), 1u);
    EXPECT_EQ(node_->PeerLen(), 0);
}

TEST_F(WireTest, PeerThatGoesDuringItsTestIsNotAnnounced) {
    Start();
    // Its announced port accepts but never answers the signal, so the dial-back takes a while.
    auto mute = core::sys::net::Listener::Listen(0, true);
    ASSERT_TRUE(mute.ok());
    core::sys::Channel<ConnPtr> held(8);
    (*mute)->Start([&](ConnPtr c) { held.TrySend(std::move(c)); }, [](const core::sys::Error&) {});
    auto peer = std::make_unique<RawPeer>(Port());
    ASSERT_FALSE(peer->Hello(RandomId(), (*mute)->Port(), "brief"));
    ASSERT_TRUE(peer->FrameOfType(kFrameHelloReply).ok());
    std::optional<ConnPtr> probe = held.ReceiveFor(2s);  // the test has begun; keep its connection open
    ASSERT_TRUE(probe.has_value());
    peer.reset();
    ASSERT_TRUE(Eventually([&] { return node_->PeerLen() == 0; }));
    std::this_thread::sleep_for(2500ms);  // past the dial-back's handshake time-out
    EXPECT_EQ(recorder_.Count("connect"), 0u);
    EXPECT_EQ(node_->PeerLen(), 0);
    (*mute)->Stop();
}

TEST_F(WireTest, ConnectionLimitsAndFirstFrameDeadline) {
    P2PConfig config = TestConfig(id_, &recorder_);
    config.Tuning.MaxConnsPerIP = 2;
    config.Tuning.FirstFrameTimeout = 400ms;
    Start(config);
    auto a = std::make_unique<RawPeer>(Port());
    RawPeer b(Port());
    RawPeer refused(Port(), false);  // a third one from the same address is closed before the handshake
    EXPECT_TRUE(refused.ClosedWithin(2s));

    // A connection that sends no whole frame in time is closed; its place is free again afterwards.
    ASSERT_FALSE(b.SendRaw(Bytes{0, 0, 0, 9, 3}));  // a frame that never completes
    auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(b.ClosedWithin(3s));
    EXPECT_GE(std::chrono::steady_clock::now() - start, 300ms);
    a.reset();
    ASSERT_TRUE(Eventually([&] {
        RawPeer again(Port(), false);
        (void)again.SendRaw(kHandshakeSignal);
        return again.Read(4, 500ms).size() == 4;
    }));
}

TEST_F(WireTest, FramesInFlightStopTheReader) {
    P2PConfig config = TestConfig(id_, &recorder_);
    config.Tuning.FramesInFlightPerConn = 4;
    config.Tuning.FrameWorkers = 8;
    std::mutex mutex;
    std::condition_variable cv;
    bool open = false;
    std::atomic<int> entered{0};
    recorder_.on_data = [&] {
        ++entered;
        std::unique_lock<std::mutex> lock(mutex);
        cv.wait_for(lock, 10s, [&] { return open; });
    };
    Start(config);
    RawPeer peer(Port());
    Bytes burst;
    for (int i = 0; i < 50; ++i) {
        Bytes frame = EncodeFrame(kFrameData, Bytes{0, 1, static_cast<uint8_t>(i)});
        burst.insert(burst.end(), frame.begin(), frame.end());
    }
    ASSERT_FALSE(peer.SendRaw(burst));
    ASSERT_TRUE(Eventually([&] { return entered.load() == 4; }));
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(entered.load(), 4);  // the other frames wait in the socket, not in memory
    {
        std::lock_guard<std::mutex> lock(mutex);
        open = true;
    }
    cv.notify_all();
    EXPECT_TRUE(Eventually([&] { return recorder_.Received().size() == 50; }));
}

TEST_F(WireTest, BroadcastsNeverWaitForAPeerThatDoesNotRead) {
    P2PConfig config = TestConfig(id_, &recorder_);
    config.Tuning.SendTimeout = 500ms;
    config.Tuning.MaxQueuedSendBytes = 4 << 20;
    Start(config);
    RawPeer peer(Port());
    ASSERT_FALSE(peer.Hello(RandomId(), 1, "sleepy"));
    ASSERT_TRUE(Eventually([&] { return recorder_.Count("connect") == 1; }));
    Bytes body(1 << 20, 0x55);
    for (int i = 0; i < 40; ++i) {
        auto start = std::chrono::steady_clock::now();
        node_->BroadcastDataMessageToUnawarePeers(7, body, "tx", "key" + std::to_string(i));
        EXPECT_LT(std::chrono::steady_clock::now() - start, 200ms) << i;
    }
    EXPECT_TRUE(Eventually([&] { return recorder_.Count("disconnect") == 1; }));
    EXPECT_EQ(node_->PeerLen(), 0);
}

TEST_F(WireTest, ConnectionsThatDoNotIntroduceThemselvesInTimeAreClosed) {
    P2PConfig config = TestConfig(id_, &recorder_);
    config.Tuning.IntroductionTimeout = 600ms;
    Start(config);
    const auto begun = std::chrono::steady_clock::now();  // before the node takes the connection
    RawPeer chatty(Port());
    RawPeer introduced(Port());
    ASSERT_FALSE(introduced.Hello(RandomId(), 1, "kept"));
    ASSERT_TRUE(introduced.FrameOfType(kFrameHelloReply).ok());
    SilentNode silent;  // takes the dial and the signal, never replies to the hello
    ASSERT_TRUE(node_->ConnectNodeInitiative(Loopback(silent.Port())).ok());

    // Frames keep coming on the chatty connection, but none of them introduces it.
    bool closed = false;
    while (!closed && std::chrono::steady_clock::now() - begun < 5s) {
        (void)chatty.Send(kFramePing);
        closed = chatty.ClosedWithin(100ms);
    }
    EXPECT_TRUE(closed);
    EXPECT_GE(std::chrono::steady_clock::now() - begun, 600ms);
    EXPECT_TRUE(silent.ClosedWithin(3s)) << "the dialled node never replied, yet it was kept";
    EXPECT_FALSE(introduced.ClosedWithin(300ms));
    EXPECT_EQ(node_->PeerLen(), 1);
    EXPECT_TRUE(Eventually([&] { return node_->Tables().temporary_conns_len == 1; }));
}

TEST_F(WireTest, AFullAcceptTableMakesRoomForANewcomerButNotAtTheCostOfDialledPeers) {
    P2PConfig config = TestConfig(Id({}), &recorder_);
    config.Tuning.MaxAcceptedConns = 4;
    Start(config);
    FakeNode dialled(Id({1}));
    ASSERT_TRUE(node_->ConnectNodeInitiative(Loopback(dialled.Port())).ok());
    ASSERT_TRUE(Eventually([&] { return recorder_.Count("connect") == 1; }));
    std::vector<std::unique_ptr<RawPeer>> idle;
    for (int i = 0; i < 4; ++i)
        idle.push_back(std::make_unique<RawPeer>(Port(), std::array<uint8_t, 4>{127, 0, 0, 2}));
    ASSERT_TRUE(Eventually([&] { return node_->Tables().temporary_conns_len == 5; }));

    RawPeer newcomer(Port());
    ASSERT_FALSE(newcomer.Hello(RandomId(), 1, "newcomer"));
    EXPECT_TRUE(newcomer.FrameOfType(kFrameHelloReply).ok());
    size_t evicted = 0;
    ASSERT_TRUE(Eventually([&] {
        evicted = 0;
        for (auto& peer : idle) evicted += peer->conn->IsShutdown() || peer->ClosedWithin(10ms) ? 1 : 0;
        return evicted > 0;
    }));
    EXPECT_EQ(evicted, 1u);
    EXPECT_TRUE(Eventually([&] { return recorder_.Count("connect") == 2; }));
    EXPECT_EQ(node_->PeerLen(), 2);
    EXPECT_EQ(recorder_.Count("disconnect"), 0u);
}

TEST_F(WireTest, AnswersToAPeerThatDoesNotReadHoldUpNoOne) {
    P2PConfig config = TestConfig(id_, &recorder_);
    config.Tuning.FrameWorkers = 2;
    config.Tuning.SendTimeout = 60s;  // a write that waited on the sleepy peer would show at once
    const Bytes big(1 << 20, 7);
    recorder_.answer = [&](const core::interfaces::PeerPtr& peer, uint16_t type) {
        (void)peer->SendDataMsg(type, big);
    };
    Start(config);
    RawPeer sleepy(Port());  // asks and asks, and never reads
    for (int i = 0; i < 20; ++i) ASSERT_FALSE(sleepy.Send(kFrameData, Bytes{0, 1}));
    ASSERT_TRUE(Eventually([&] { return recorder_.Received().size() == 20; }));

    RawPeer honest(Port());
    ASSERT_FALSE(honest.Send(kFramePing));
    auto pong = honest.FrameOfType(kFramePong, 10s);
    ASSERT_TRUE(pong.ok()) << pong.error().text();
    ASSERT_FALSE(honest.Send(kFrameData, Bytes{0, 2}));
    auto answer = honest.FrameOfType(kFrameData, 10s);
    ASSERT_TRUE(answer.ok()) << answer.error().text();
    EXPECT_EQ(answer->size(), 3 + big.size());
    EXPECT_EQ(node_->Tables().temporary_conns_len, 2) << "the sleepy peer was dropped; nothing was shown";
}

TEST_F(WireTest, APeerThatLeavesItsAnswersUnreadIsDropped) {
    struct Case {
        const char* name;
        Duration send_timeout;
        size_t queue_bytes;
    } cases[] = {
        {"answers unread past the deadline", 500ms, size_t{64} << 20},
        {"answers beyond its queue", 60s, size_t{4} << 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Recorder recorder;
        P2PConfig config = TestConfig(RandomId(), &recorder);
        config.Tuning.SendTimeout = c.send_timeout;
        config.Tuning.MaxQueuedSendBytes = c.queue_bytes;
        const Bytes big(1 << 20, 7);
        recorder.answer = [&](const core::interfaces::PeerPtr& peer, uint16_t type) {
            (void)peer->SendDataMsg(type, big);
        };
        auto node = NewP2P(std::move(config));
        ASSERT_FALSE(node->Start());
        RawPeer sleepy(node->ListenPort());
        ASSERT_FALSE(sleepy.Hello(RandomId(), 1, "sleepy"));
        ASSERT_TRUE(Eventually([&] { return recorder.Count("connect") == 1; }));
        for (int i = 0; i < 16; ++i) (void)sleepy.Send(kFrameData, Bytes{0, 1});
        EXPECT_TRUE(Eventually([&] { return recorder.Count("disconnect") == 1; }, 10s));
        EXPECT_EQ(node->PeerLen(), 0);
    }
}

TEST_F(WireTest, RequestsAreAnsweredAtABoundedRateAndAFloodIsDropped) {
    P2PConfig config = TestConfig(id_, &recorder_);
    config.Tuning.FrameBudgetBurst = 100;
    config.Tuning.FrameBudgetPerSecond = 100;
    config.Tuning.FloodStrikesMax = 100;
    config.DataMessageCost = [](uint16_t type) { return type == 5 ? 10u : 1u; };
    Start(config);
    struct Case {
        const char* name;
        Bytes frame;
        uint32_t cost;
    } cases[] = {
        {"pings", EncodeFrame(kFramePing, {}), 1},
        {"blocks requests", EncodeFrame(kFrameData, Bytes{0, 5, 0, 0, 0, 0, 0, 0, 0, 1}), 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t handled_before = recorder_.Received().size();
        RawPeer flood(Port());
        Bytes all;
        for (int i = 0; i < 5000; ++i) all.insert(all.end(), c.frame.begin(), c.frame.end());
        std::thread writer([&] { (void)flood.conn->WriteAll(all, core::sys::net::DeadlineIn(20s)); });
        size_t pongs = 0;
        const auto begun = std::chrono::steady_clock::now();
        for (;;) {
            auto frame = flood.Frame(10s);
            if (!frame.ok()) break;
            pongs += (*frame)[0] == kFramePong ? 1 : 0;
        }
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - begun).count();
        writer.join();
        const size_t answered = c.cost == 1 ? pongs : recorder_.Received().size() - handled_before;
        // What the saved-up budget pays for, then what the waits paid for before the peer was dropped.
        const size_t bound = (100 + 100) / c.cost + static_cast<size_t>(seconds * 100 / c.cost) + 2;
        EXPECT_GE(answered, 100 / c.cost);
        EXPECT_LE(answered, bound) << seconds << " s";
        EXPECT_LT(seconds, 9.0) << "the flood was not dropped";

        // Others are answered as before.
        RawPeer other(Port());
        ASSERT_FALSE(other.Send(kFramePing));
        EXPECT_TRUE(other.FrameOfType(kFramePong).ok());
    }
}

}  // namespace
}  // namespace tevrin::node::p2pv2::testing
