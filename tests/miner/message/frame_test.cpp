/*
 * Runs the frame functions and the registration handshake over real loopback sockets and compares
 * the bytes on the wire with hexadecimal text. Loopback listens on a port the system picks, and
 * Pair gives every test or table case a fresh connection with both of its ends. One end writes raw
 * or framed bytes; the other parses them or is drained by ReadAll. A drain ends early only once
 * the sending end is shut, so the server end is shut before ReadAll is called. A frame is a
 * four-byte big-endian length, a two-byte type and the body.
 */
#include "miner/message/frame.hpp"

#include <gtest/gtest.h>
#include <signal.h>

#include <string>
#include <utility>
#include <vector>

#include "core/sys/channel.hpp"
#include "core/sys/net/listener.hpp"
#include "miner/message/worker_messages.hpp"
#include "support/hex.hpp"

namespace tevrin::miner::message {
namespace {

using namespace std::chrono_literals;
using core::sys::Bytes;
using core::sys::ToHex;
using core::sys::net::Conn;
using core::sys::net::ConnPtr;
using core::sys::net::DeadlineIn;
using testing::Hex;
using testing::NoSpaces;
using testing::Repeat;

// A loopback listener handing out connected pairs: the dialled end (the worker) and the accepted end.
struct Loopback {
    std::unique_ptr<core::sys::net::Listener> listener;
    core::sys::Channel<ConnPtr> accepted{8};
    // Port 0 lets the system choose a free port, which Pair reads back with Port(), so parallel
    // test runs do not collide. EXPECT is used because a fatal ASSERT cannot return out of a
    // constructor.
    Loopback() {
        auto made = core::sys::net::Listener::Listen(0, true);
        EXPECT_TRUE(made.ok()) << made.error().text();
        listener = std::move(made).value();
        listener->Start([this](ConnPtr c) { accepted.Send(std::move(c)); }, [](const core::sys::Error&) {});
    }
    // The dialled end is matched with the next accepted one, which holds because the tests dial
    // one connection at a time. A side that fails comes back as null, so callers must assert both
    // before using them.
    std::pair<ConnPtr, ConnPtr> Pair() {
        auto dialled = Conn::Dial(core::sys::net::TcpAddr::FromIPv4({127, 0, 0, 1}, listener->Port()), 2s);
        EXPECT_TRUE(dialled.ok()) << dialled.error().text();
        auto other = accepted.ReceiveFor(2s);
        EXPECT_TRUE(other.has_value());
        return {dialled.ok() ? *dialled : nullptr, other.value_or(nullptr)};
    }
};

// Everything the peer sends until it shuts its end, as hexadecimal.
std::string ReadAll(Conn& conn) {
    Bytes all;
    uint8_t buf[256];
    while (true) {
        auto got = conn.ReadSome(buf, DeadlineIn(2s));
        // End of stream, a reset and an expired deadline all end the loop the same way, and the
        // bytes read so far are kept. The two seconds start anew for each read.
        if (!got.ok()) break;
        all.insert(all.end(), buf, buf + *got);
    }
    return ToHex(all);
}

TEST(Frame, SendWritesOneWholeFrame) {
    Loopback net;
    auto [worker, server] = net.Pair();
    ASSERT_TRUE(worker && server);
    ASSERT_FALSE(MsgSendToTcpConn(server, kMsgTypeServerResponse, Hex("000100")));
    // An empty body still makes a frame: its length is 2, for the type alone.
    ASSERT_FALSE(MsgSendToTcpConn(server, kMsgTypeReportMiningResult, {}));
    server->Shutdown();
    // The length counts the type and the body but not itself: 2 + 3 bytes gives 5 for the first
    // frame.
    EXPECT_EQ(ReadAll(*worker), NoSpaces("00000005 0002 000100  00000002 0004"));

    EXPECT_EQ(MsgSendToTcpConn(nullptr, 1, {}).text(), "conn is nil");
}

TEST(Frame, ReadChecksLengthsBeforeReading) {
    struct Case {
        std::string name;
        std::string sent;  // hexadecimal, after which the sender shuts its end
        // A non-zero value is the exact body length demanded; 0 accepts bodies of differing
        // length. With 24 the length field must be 24 + 2 = 26, or 0x1a.
        uint32_t fixed;
        std::string error;  // empty: the frame reads
        uint16_t type;
        std::string body;
    };
    const std::string body24 = Repeat("ab", 24);
    // In the error texts msgsize is the length field, type included, while mustlen is the body
    // length asked for. The 65537 case sends no body at all, yet its error names the length and
    // not the body, so the length is judged before a body is awaited.
    const std::vector<Case> cases = {
        {"fixed length", "0000001a 0001" + body24, 24, "", 1, body24},
        {"fixed length, other length", "0000001b 0001" + body24 + "000000", 24,
         "msg len error, msgsize = 27, mustlen = 24", 0, ""},
        {"any length", "00000006 0004 01020304", 0, "", 4, "01020304"},
        {"type only", "00000002 0004", 0, "", 4, ""},
        {"shorter than a type", "00000001 00", 0, "msg len error, msgsize = 1, mustlen = 0", 0, ""},
        {"longer than any message", "00010001 0004", 0, "msg len error, msgsize = 65537, mustlen = 0", 0, ""},
        {"length cut short", "000000", 0, "read msg size error: EOF", 0, ""},
        {"body cut short", "00000006 0004 0102", 0, "read msg body error", 0, ""},
    };
    Loopback net;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs its own connection, because the worker's end is shut after sending and a
        // refused frame can leave unread bytes behind.
        auto [worker, server] = net.Pair();
        ASSERT_TRUE(worker && server);
        ASSERT_FALSE(worker->WriteAll(Hex(NoSpaces(c.sent)), DeadlineIn(2s)));
        // Shutting the end turns the cut-short cases into an immediate end of stream; otherwise
        // the read would wait for its deadline and give another error.
        worker->Shutdown();
        auto frame = MsgReadFromTcpConn(*server, c.fixed, DeadlineIn(2s));
        if (!c.error.empty()) {
            ASSERT_FALSE(frame.ok());
            EXPECT_EQ(frame.error().text(), c.error);
            continue;
        }
        ASSERT_TRUE(frame.ok()) << frame.error().text();
        EXPECT_EQ(frame->type, c.type);
        EXPECT_EQ(ToHex(frame->body), NoSpaces(c.body));
    }
}

TEST(Frame, WriteToAClosedPeerFailsWithoutSignal) {
    // With the default action a SIGPIPE would end this test program.
    struct sigaction old_action {};
    struct sigaction default_action {};
    default_action.sa_handler = SIG_DFL;
    // The old action is kept and put back at the end, so the other tests in this process run with
    // the setting they had.
    sigaction(SIGPIPE, &default_action, &old_action);

    Loopback net;
    auto [worker, server] = net.Pair();
    ASSERT_TRUE(worker && server);
    worker->Shutdown();
    worker.reset();  // the socket is closed: the peer answers further data with a reset
    core::sys::Error last;
    const Bytes body(4096, 0x01);
    // The first sends may succeed, since the kernel takes data into its buffer before the peer's
    // reset arrives. The loop therefore repeats up to 100 times and stops at the first error.
    for (int i = 0; i < 100 && !last; ++i)
        last = MsgSendToTcpConn(server, kMsgTypePendingMiningBlockStuff, body);
    EXPECT_TRUE(last.failed());
    sigaction(SIGPIPE, &old_action, nullptr);
}

TEST(Registration, AnswersEachOutcome) {
    const std::string address = Repeat("07", 21);
    struct Case {
        std::string name;
        std::string sent;
        std::string error;     // empty: registered
        std::string answered;  // hexadecimal frames the worker receives
    };
    // A valid request has length 0x1a = 26: type 2, version 2, kind 1 and address 21 bytes. The
    // answer's body is a two-byte code and one value byte: code 0 carries the 0x2a passed in, code
    // 1 follows a failed read and code 2 a wrong version. A wrong message type gets no answer.
    const std::vector<Case> cases = {
        {"registered", "0000001a 0001 0001 05" + address, "", "00000005 0002 0000 2a"},
        {"length 27", "0000001b 0001 0001 05" + address + "000000", "read msg err", "00000005 0002 0001 00"},
        {"result instead", "0000001a 0004 0001 05" + address, "msg type err", ""},
        {"version 2", "0000001a 0001 0002 05" + address, "version err", "00000005 0002 0002 00"},
    };
    Loopback net;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto [worker, server] = net.Pair();
        ASSERT_TRUE(worker && server);
        ASSERT_FALSE(worker->WriteAll(Hex(NoSpaces(c.sent)), DeadlineIn(2s)));
        // One thread can play both sides because the worker's request is already written and the
        // short answer fits in the socket's buffer.
        auto registered = HandleConnectToClient(server, 0x2a);
        server->Shutdown();
        if (c.error.empty()) {
            ASSERT_TRUE(registered.ok()) << registered.error().text();
            EXPECT_EQ(registered->WorkerKind.value, 5);
            EXPECT_EQ(ToHex(registered->RewardAddress.bytes), address);
        } else {
            ASSERT_FALSE(registered.ok());
            EXPECT_EQ(registered.error().text(), c.error);
        }
        EXPECT_EQ(ReadAll(*worker), NoSpaces(c.answered));
    }
}

TEST(Registration, SilentConnectionIsClosedAtTheTimeout) {
    Loopback net;
    auto [worker, server] = net.Pair();
    ASSERT_TRUE(worker && server);
    const auto start = core::sys::net::Clock::now();
    // The third argument shortens the wait for the request, so the test need not sit through the
    // default one.
    auto registered = HandleConnectToClient(server, 0, 300ms);
    const auto waited = core::sys::net::Clock::now() - start;
    ASSERT_FALSE(registered.ok());
    EXPECT_EQ(registered.error().text(), "read msg err");
    // The lower bound shows that the handler really waited and did not fail at once; the upper one
    // leaves room for a slow machine.
    EXPECT_GE(waited, 300ms);
    EXPECT_LT(waited, 2s);
    // The handler has shut the connection itself: unlike the table test above, nothing here calls
    // Shutdown on the server end.
    EXPECT_TRUE(server->IsShutdown());
    // The worker sees its connection end, with no answer on it.
    EXPECT_EQ(ReadAll(*worker), "");
}

}  // namespace
}  // namespace tevrin::miner::message
