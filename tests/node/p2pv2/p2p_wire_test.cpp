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

}  // namespace
}  // namespace tevrin::node::p2pv2::testing
