// Test helpers for the peer network: a raw protocol client, a recording data handler, a fake node
// that answers introductions and find-nodes questions, and a configuration with short time-outs.
// Everything talks over loopback only, and every wait is bounded.
#pragma once

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/sys/bytes.hpp"
#include "core/sys/channel.hpp"
#include "core/sys/net/conn.hpp"
#include "core/sys/net/listener.hpp"
#include "core/sys/random.hpp"
#include "node/p2pv2/frame.hpp"
#include "node/p2pv2/p2p.hpp"
#include "support/eventually.hpp"

namespace tevrin::node::p2pv2::testing {

using namespace std::chrono_literals;
using core::sys::Bytes;
using core::sys::ByteView;
using core::sys::net::Conn;
using core::sys::net::ConnPtr;
using core::sys::net::TcpAddr;

inline TcpAddr Loopback(uint16_t port) { return TcpAddr::FromIPv4({127, 0, 0, 1}, port); }

// A 16-byte ID that starts with the given bytes, zeros after.
inline PeerID Id(std::initializer_list<uint8_t> head) {
    PeerID id(kPeerIDSize, '\0');
    size_t i = 0;
    for (uint8_t b : head) id[i++] = static_cast<char>(b);
    return id;
}

inline PeerID RandomId() {
    PeerID id(kPeerIDSize, '\0');
    EXPECT_FALSE(core::sys::SecureRandom({reinterpret_cast<uint8_t*>(id.data()), id.size()}));
    return id;
}

using tevrin::testing::Eventually;

inline Bytes HelloPayload(uint32_t port, const PeerID& id, std::string_view name) {
    Bytes p(4 + kPeerIDSize + kNodeNameSize);
    PutUint32(p.data(), port);
    std::copy(id.begin(), id.end(), p.begin() + 4);
    auto field = NameField(name);
    std::copy(field.begin(), field.end(), p.begin() + 4 + kPeerIDSize);
    return p;
}

// One raw connection to a node.
class RawPeer {
  public:
    // Connects and, unless told otherwise, exchanges the handshake signal.
    explicit RawPeer(uint16_t port, bool handshake = true) {
        auto dialled = Conn::Dial(Loopback(port), 2s);
        EXPECT_TRUE(dialled.ok()) << dialled.error().text();
        if (!dialled.ok()) return;
        conn = *dialled;
        if (handshake) Handshake();
    }
    // Connects from another loopback address, e.g. 127.0.0.2.
    RawPeer(uint16_t port, std::array<uint8_t, 4> source) {
        int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in from{};
        from.sin_family = AF_INET;
        std::memcpy(&from.sin_addr.s_addr, source.data(), 4);
        EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof(from)), 0);
        sockaddr_storage to{};
        socklen_t len = Loopback(port).ToSockaddr(to);
        EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&to), len), 0);
        conn = std::make_shared<Conn>(fd);
        Handshake();
    }
    void Handshake() {
        EXPECT_FALSE(SendRaw(kHandshakeSignal));
        EXPECT_EQ(Read(4), Bytes(kHandshakeSignal.begin(), kHandshakeSignal.end()));
    }
    ~RawPeer() {
        if (conn) conn->Shutdown();
    }

    core::sys::Error SendRaw(ByteView bytes) { return conn->WriteAll(bytes, core::sys::net::DeadlineIn(5s)); }
    core::sys::Error Send(uint8_t type, ByteView payload = {}) { return SendRaw(EncodeFrame(type, payload)); }
    core::sys::Error Hello(const PeerID& id, uint32_t port = 1, std::string_view name = "raw") {
        return Send(kFrameHello, HelloPayload(port, id, name));
    }

    // Exactly n bytes, or fewer when the connection ends or the time runs out.
    Bytes Read(size_t n, std::chrono::milliseconds timeout = 3s) {
        Bytes out(n);
        size_t got = 0;
        auto deadline = core::sys::net::DeadlineIn(timeout);
        while (got < n) {
            auto r = conn->ReadSome(std::span<uint8_t>(out.data() + got, n - got), deadline);
            if (!r.ok()) break;
            got += *r;
        }
        out.resize(got);
        return out;
    }
    // The next frame, skipping none; an error when none arrives in time.
    core::sys::Result<Bytes> Frame(std::chrono::milliseconds timeout = 3s) {
        return ReadFrame(*conn, core::sys::net::DeadlineIn(timeout));
    }
    // The next frame of the type, skipping others.
    core::sys::Result<Bytes> FrameOfType(uint8_t type, std::chrono::milliseconds timeout = 3s) {
        auto deadline = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left <= 0ms) return core::sys::Error("no such frame");
            auto frame = Frame(left);
            if (!frame.ok() || (*frame)[0] == type) return frame;
        }
    }
    // True when the node closes the connection within the timeout (frames before it are skipped).
    bool ClosedWithin(std::chrono::milliseconds timeout) {
        auto deadline = core::sys::net::DeadlineIn(timeout);
        uint8_t buf[4096];
        for (;;) {
            auto r = conn->ReadSome(buf, deadline);
            if (!r.ok()) return r.error().text() != core::sys::net::kErrTimeout;
        }
    }

    ConnPtr conn;
};

// Records what the network hands to the backend.
class Recorder : public core::interfaces::P2PMsgDataHandler {
  public:
    struct Data {
        std::string from;
        uint16_t type;
        Bytes body;
    };
    void OnConnected(core::interfaces::P2PMsgCommunicator&, const core::interfaces::PeerPtr& peer) override {
        Add("connect " + peer->Describe());
    }
    void OnDisconnected(const core::interfaces::PeerPtr& peer) override {
        Add("disconnect " + peer->Describe());
    }
    void OnMsgData(core::interfaces::P2PMsgCommunicator&, const core::interfaces::PeerPtr& peer,
                   uint16_t type, ByteView body) override {
        if (on_data) on_data();
        if (answer) answer(peer, type);
        std::lock_guard<std::mutex> lock(mutex_);
        data_.push_back(Data{peer->Describe(), type, Bytes(body.begin(), body.end())});
    }
    std::vector<std::string> Events() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return events_;
    }
    size_t Count(std::string_view prefix) const {
        std::lock_guard<std::mutex> lock(mutex_);
        size_t n = 0;
        for (const auto& e : events_) n += e.rfind(prefix, 0) == 0 ? 1 : 0;
        return n;
    }
    std::vector<Data> Received() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return data_;
    }
    std::function<void()> on_data;  // runs on the frame worker before recording
    // Runs on the frame worker after on_data, e.g. to answer the peer as a handler would.
    std::function<void(const core::interfaces::PeerPtr&, uint16_t type)> answer;

  private:
    void Add(std::string event) {
        std::lock_guard<std::mutex> lock(mutex_);
        events_.push_back(std::move(event));
    }
    mutable std::mutex mutex_;  // guards events_, data_
    std::vector<std::string> events_;
    std::vector<Data> data_;
};

// Accepts connections on a loopback port and serves each on a thread of its own, which answers the
// handshake signal and then runs `serve`; when it goes, it stops accepting, shuts every connection and
// joins the threads. Its owner declares it last, so that it goes before what `serve` uses.
class LoopbackServer {
  public:
    using Serve = std::function<void(const ConnPtr&)>;

    explicit LoopbackServer(Serve serve) : serve_(std::move(serve)) {
        auto made = core::sys::net::Listener::Listen(0, true);
        EXPECT_TRUE(made.ok());
        listener_ = std::move(made).value();
        listener_->Start([this](ConnPtr c) { Accept(std::move(c)); }, [](const core::sys::Error&) {});
    }
    ~LoopbackServer() {
        listener_->Stop();
        {
            std::lock_guard<std::mutex> lock(mutex_);
            for (auto& c : conns_) c->Shutdown();
        }
        for (auto& t : threads_) t.join();
    }
    uint16_t Port() const { return listener_->Port(); }

  private:
    void Accept(ConnPtr conn) {
        std::lock_guard<std::mutex> lock(mutex_);
        conns_.push_back(conn);
        threads_.emplace_back([this, conn] {
            if (DoTcpMsgHandshakeSignalIfErrorClose(*conn, 2s)) return;
            serve_(conn);
        });
    }

    const Serve serve_;
    std::unique_ptr<core::sys::net::Listener> listener_;
    std::mutex mutex_;  // guards conns_, threads_
    std::vector<ConnPtr> conns_;
    std::vector<std::thread> threads_;
};

// A node of our own making on loopback: answers a hello with its ID, a find-nodes question with the
// records it is given, and counts what it saw.
class FakeNode {
  public:
    explicit FakeNode(PeerID id) : id_(std::move(id)) {}
    uint16_t Port() const { return server_.Port(); }
    const PeerID& ID() const { return id_; }
    void SetAnswer(std::vector<FdNodes> answer) {
        std::lock_guard<std::mutex> lock(mutex_);
        answer_ = std::move(answer);
    }
    int FindNodesAsked() const { return find_nodes_asked_.load(); }
    int Hellos() const { return hellos_.load(); }

  private:
    void Serve(const ConnPtr& conn) {
        for (;;) {
            auto frame = ReadFrame(*conn, core::sys::net::DeadlineIn(10s));
            if (!frame.ok()) return;
            uint8_t type = (*frame)[0];
            if (type == kFrameHello) {
                ++hellos_;
                Bytes reply(id_.begin(), id_.end());
                auto field = NameField("fake");
                reply.insert(reply.end(), field.begin(), field.end());
                (void)SendTcpMsg(conn.get(), kFrameHelloReply, reply, core::sys::net::DeadlineIn(2s));
            } else if (type == kFrameFindNodes) {
                ++find_nodes_asked_;
                std::vector<FdNodes> answer;
                {
                    std::lock_guard<std::mutex> lock(mutex_);
                    answer = answer_;
                }
                Bytes out{static_cast<uint8_t>(answer.size())};
                Bytes records = SerializeFindNodesToBytes(answer);
                out.insert(out.end(), records.begin(), records.end());
                (void)conn->WriteAll(out, core::sys::net::DeadlineIn(2s));
                conn->Shutdown();
                return;
            } else if (type == kFrameProbe) {
                (void)conn->WriteAll(core::sys::AsBytes(id_), core::sys::net::DeadlineIn(2s));
                conn->Shutdown();
                return;
            }
        }
    }

    PeerID id_;
    std::mutex mutex_;  // guards answer_
    std::vector<FdNodes> answer_;
    std::atomic<int> find_nodes_asked_{0};
    std::atomic<int> hellos_{0};
    LoopbackServer server_{[this](const ConnPtr& conn) { Serve(conn); }};
};

// A node on loopback that answers the handshake signal and then never says anything: it reads until
// the other side closes the connection.
class SilentNode {
  public:
    uint16_t Port() const { return server_.Port(); }
    // True when a connection it accepted was closed by the other side within the timeout.
    bool ClosedWithin(std::chrono::milliseconds timeout) {
        std::unique_lock<std::mutex> lock(mutex_);
        return closed_changed_.wait_for(lock, timeout, [&] { return closed_ > 0; });
    }

  private:
    void Serve(const ConnPtr& conn) {
        uint8_t buf[4096];
        for (;;) {
            auto got = conn->ReadSome(buf, core::sys::net::DeadlineIn(1s));
            if (!got.ok() && got.error().text() != core::sys::net::kErrTimeout) break;
        }
        std::lock_guard<std::mutex> lock(mutex_);
        ++closed_;
        closed_changed_.notify_all();
    }

    std::mutex mutex_;  // guards closed_
    std::condition_variable closed_changed_;
    int closed_ = 0;
    LoopbackServer server_{[this](const ConnPtr& conn) { Serve(conn); }};
};

// A node configuration on a free port with short time-outs and no periodic work.
inline P2PConfig TestConfig(const PeerID& id, core::interfaces::P2PMsgDataHandler* handler,
                            const std::string& name = "node") {
    P2PConfig config;
    config.ID = id;
    config.Name = name;
    config.TCPListenPort = 0;
    config.DisableFindNodes = true;
    config.MsgHandler = handler;
    P2PTuning& t = config.Tuning;
    t.HandshakeTimeout = t.DialTimeout = t.DialBackTimeout = t.ProbeTimeout = 2s;
    t.FindNodesDialTimeout = t.FindNodesQueryTimeout = 2s;
    t.FirstFrameTimeout = 5s;
    t.SendTimeout = 2s;
    t.FindNodesSettleWait = 100ms;
    t.BootNodesTick = t.PingTick = t.IdleDropTick = t.FindNodesTick = 3600s;
    return config;
}

}  // namespace tevrin::node::p2pv2::testing
