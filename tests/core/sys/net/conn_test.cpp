/*
 * Runs TCP connections over loopback against real sockets. The listener hands each accepted
 * connection through a channel to the test thread, so one test holds both ends and can drive them
 * against each other. Failures come back as errors whose texts the tests compare, and an Error
 * converts to true when it failed, so EXPECT_FALSE around a call means success. The tests build
 * their own listeners and share no state; elapsed times are checked with wide upper bounds, so
 * that a slow machine does not fail them.
 */
#include "core/sys/net/conn.hpp"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>
#include <vector>

#include "core/sys/channel.hpp"
#include "core/sys/net/listener.hpp"
#include "support/closed_port.hpp"

namespace tevrin::core::sys::net {
namespace {

using namespace std::chrono_literals;

TcpAddr Loopback(uint16_t port) { return TcpAddr::FromIPv4({127, 0, 0, 1}, port); }

// A listener and the connections it accepted, in order.
struct Server {
    std::unique_ptr<Listener> listener;
    Channel<ConnPtr> accepted{64};
    Server() {
        // Port 0 lets the system choose a free port, which Pair reads back through Port().
        auto made = Listener::Listen(0, true);
        EXPECT_TRUE(made.ok()) << made.error().text();
        listener = std::move(made).value();
        // Accepted connections are moved into the channel, from which Pair takes them.
        listener->Start([this](ConnPtr c) { accepted.Send(std::move(c)); }, [](const Error&) {});
    }
    // A connected pair: the dialled end and the accepted end.
    std::pair<ConnPtr, ConnPtr> Pair() {
        // A dial can succeed before the listener has handed over its end, hence the bounded wait
        // on the channel. Pairs match only while connections are dialled one at a time. If nothing
        // arrives the second end is null, which is why callers check both.
        auto dialled = Conn::Dial(Loopback(listener->Port()), 2s);
        EXPECT_TRUE(dialled.ok()) << dialled.error().text();
        auto other = accepted.ReceiveFor(2s);
        EXPECT_TRUE(other.has_value());
        return {*dialled, other.value_or(nullptr)};
    }
};

TEST(Conn, DialRefusedAndTimedOut) {
    // A port nothing listens on refuses at once.
    const tevrin::testing::ClosedPort closed;
    const uint16_t closed_port = closed.Port();
    ASSERT_NE(closed_port, 0);
    auto start = Clock::now();
    auto refused = Conn::Dial(Loopback(closed_port), 2s);
    ASSERT_FALSE(refused.ok());
    EXPECT_NE(refused.error().text().find("refused"), std::string::npos) << refused.error().text();
    EXPECT_LT(Clock::now() - start, 1s);

    // A listener whose accept queue is full drops further handshakes, so the dial runs into its time-out.
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof(sa)), 0);
    ASSERT_EQ(::listen(fd, 0), 0);
    // The address was bound with port 0, so the chosen port has to be read back before dialling.
    socklen_t len = sizeof(sa);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len);
    // Dials that succeed are kept here, open, while later ones run into the full queue.
    std::vector<ConnPtr> fillers;
    Error last;
    start = Clock::now();
    // Even a backlog of 0 lets the kernel queue some connection, so the loop dials until one
    // fails. Eight tries of 300ms bound it to about 2.4s.
    for (int i = 0; i < 8 && !last; ++i) {
        auto c = Conn::Dial(Loopback(ntohs(sa.sin_port)), 300ms);
        if (c.ok()) {
            fillers.push_back(*c);
        } else {
            last = c.error();
        }
    }
    ::close(fd);
    ASSERT_TRUE(last.failed());
    EXPECT_NE(last.text().find(kErrTimeout), std::string::npos) << last.text();
}

TEST(Conn, ReadDeadlineShutdownAndEOF) {
    Server s;
    auto [a, b] = s.Pair();
    ASSERT_TRUE(a && b);
    uint8_t buf[4];
    auto start = Clock::now();
    Error timed_out = b->ReadFull(buf, DeadlineIn(100ms));
    EXPECT_EQ(timed_out.text(), kErrTimeout);
    EXPECT_GE(Clock::now() - start, 100ms);

    // Shutdown from another thread wakes a reader that waits without a deadline.
    std::thread closer([&] {
        // The pause makes it likely that the reader is already waiting when Shutdown comes.
        std::this_thread::sleep_for(50ms);
        b->Shutdown();
    });
    start = Clock::now();
    Error woken = b->ReadFull(buf, kNoDeadline);
    closer.join();
    EXPECT_TRUE(woken.failed());
    EXPECT_LT(Clock::now() - start, 2s);
    // Shutdown ends the sending side as well.
    EXPECT_TRUE(b->WriteAll(AsBytes("x"), DeadlineIn(1s)).failed());

    // The other end sees the orderly close as EOF, after the bytes sent before it.
    auto [c, d] = s.Pair();
    ASSERT_FALSE(c->WriteAll(AsBytes("abcd"), DeadlineIn(1s)));
    c->Shutdown();
    EXPECT_FALSE(d->ReadFull(buf, DeadlineIn(1s)));
    EXPECT_EQ(std::string(buf, buf + 4), "abcd");
    EXPECT_EQ(d->ReadFull(buf, DeadlineIn(1s)).text(), kErrEOF);
}

TEST(Conn, ConcurrentWritesStayWholeAndStalledReaderTimesOut) {
    Server s;
    auto [a, b] = s.Pair();
    ASSERT_TRUE(a && b);
    constexpr size_t kBlock = 100000;  // bytes per write, larger than one socket buffer chunk
    constexpr int kWrites = 40;
    std::vector<std::thread> writers;
    for (uint8_t w = 1; w <= 4; ++w) {
        writers.emplace_back([&, w] {
            // Each block goes out as two parts, 10 and 99990 bytes, all of the writer's own value,
            // so another writer slipping in between the parts would show.
            Bytes head(10, w), tail(kBlock - 10, w);
            ByteView parts[] = {head, tail};
            for (int i = 0; i < kWrites; ++i) EXPECT_FALSE(a->WriteAll(parts, DeadlineIn(10s)));
        });
    }
    Bytes block(kBlock);
    // 4 writers of 40 blocks give 160 reads. Each takes exactly one block, so reads stay aligned
    // with writes and a block must hold a single value.
    for (int i = 0; i < 4 * kWrites; ++i) {
        ASSERT_FALSE(b->ReadFull(block, DeadlineIn(10s)));
        for (uint8_t byte : block) ASSERT_EQ(byte, block[0]) << "writes interleaved in block " << i;
    }
    for (auto& t : writers) t.join();

    // Nobody reads: a large write stops at its deadline.
    Bytes big(64 << 20, 0);
    // The 64 MiB are meant to exceed what the socket buffers of both ends take in, so the write
    // has to wait for a reader.
    auto start = Clock::now();
    EXPECT_EQ(a->WriteAll(big, DeadlineIn(200ms)).text(), kErrTimeout);
    EXPECT_LT(Clock::now() - start, 5s);
}

TEST(Conn, ListenerStopsAndReportsRemoteAddress) {
    Server s;
    auto [a, b] = s.Pair();
    ASSERT_TRUE(b);
    EXPECT_TRUE(b->HasRemoteAddr());
    EXPECT_EQ(b->RemoteAddr().IPString(), "127.0.0.1");
    uint16_t port = s.listener->Port();
    s.listener->Stop();
    EXPECT_FALSE(Conn::Dial(Loopback(port), 1s).ok());
}

TEST(TcpAddr, Resolve) {
    struct Case {
        const char* text;
        const char* want;  // ToString, or the start of the error
        bool ok;
    } cases[] = {
        {"127.0.0.1:3331", "127.0.0.1:3331", true},
        {"localhost:80", "127.0.0.1:80", true},
        {"[::1]:5", "[::1]:5", true},
        {"10.1.2.3:0", "10.1.2.3:0", true},
        {"127.0.0.1", "address 127.0.0.1: missing port", false},
        {"127.0.0.1:", "address 127.0.0.1:: missing port", false},
        {"::1:5", "address ::1:5: too many colons", false},
        {"127.0.0.1:99999", "address 127.0.0.1:99999: invalid port", false},
    };
    for (const auto& c : cases) {
        auto got = ResolveTcpAddr(c.text);
        ASSERT_EQ(got.ok(), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(got->ToString(), c.want);
        } else {
            // rfind from position 0 compares only the start, so an error may carry more text after
            // the expected part.
            EXPECT_EQ(got.error().text().rfind(c.want, 0), 0u) << got.error().text();
        }
    }
}

}  // namespace
}  // namespace tevrin::core::sys::net
