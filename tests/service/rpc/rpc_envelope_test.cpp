// Routing, the reply envelope's exact bytes and headers, and the server's limits as the interface
// answers them.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "core/sys/net/conn.hpp"
#include "service/rpc/rpc_fixture.hpp"

namespace tevrin::service::rpc {
namespace {

// Sends HTTP requests to an RpcService on a loopback port and compares the replies with literals,
// mostly as whole strings, so key order and escapes are fixed too. The default fixture starts the
// service at tip height 10, which is where the "height":10 replies come from; a second fixture
// starts it with short timeouts and a cap of three connections. Tests that provoke a refusal or a
// timeout ask for "/" afterwards, since one bad client must not stop the service for the next.
constexpr char kService[] = R"({"ret":0,"service":"tevrin node rpc"})";
// The reply both for an absent action and for an empty one, so a caller cannot tell the two apart.
constexpr char kMustAction[] = R"({"errmsg":"param 'action' must give.","ret":1})";
constexpr char kForm[] = "application/x-www-form-urlencoded";

class RpcEnvelopeTest : public RpcTest {};

TEST_F(RpcEnvelopeTest, RoutesAndEnvelopeBytes) {
    struct Case {
        const char* method;
        std::string target;
        std::string body;
        const char* content_type;
        // The whole body, byte for byte; its size is also the wanted Content-Length.
        std::string want;
    };
    // Routes match exactly: "/query/" and "/query/x" get the service banner just as "/anything"
    // does. The path is decoded before matching, so "/qu%65ry" is "/query". Action names are
    // case-sensitive, and an unknown one is echoed with its angle brackets escaped.
    const std::vector<Case> cases = {
        {"GET", "/", "", "", kService},
        {"GET", "/anything?action=balances", "", "", kService},
        {"POST", "/query/", "", "", kService},
        {"GET", "/query/x", "", "", kService},
        {"GET", "/query", "", "", kMustAction},
        {"POST", "/operate?action=", "", "", kMustAction},
        {"GET", "/query?action=abc", "", "", R"({"errmsg":"not find action \u003cabc\u003e.","ret":1})"},
        {"GET", "/query?action=Balances", "", "",
         R"({"errmsg":"not find action \u003cBalances\u003e.","ret":1})"},
        // An action answers only on its own route.
        {"GET", "/query?action=accounts", "", "",
         R"({"errmsg":"not find action \u003caccounts\u003e.","ret":1})"},
        {"GET", "/create?action=last_block", "", "",
         R"({"errmsg":"not find action \u003clast_block\u003e.","ret":1})"},
        {"GET", "/qu%65ry?action=last_block", "", "", R"({"height":10,"ret":0})"},
        // A form body gives parameters, before the query's; on "/submit" the body is the transaction.
        {"POST", "/query?action=x", "action=last_block", kForm, R"({"height":10,"ret":0})"},
        {"POST", "/submit", "action=transaction", kForm, kMustAction},
        {"POST", "/query", "action=last_block", "multipart/form-data; boundary=z", kMustAction},
    };
    for (const Case& c : cases) {
        // The method is a const char*, so it becomes a std::string first; == on the bare pointers
        // would compare addresses.
        const testing::HttpReply reply =
            std::string(c.method) == "GET" ? Get(c.target) : Post(c.target, c.body, c.content_type);
        // A wrong or missing action still has status 200; the failure is told by "ret":1 in the
        // body.
        EXPECT_EQ(reply.status, 200) << c.method << " " << c.target;
        EXPECT_EQ(reply.body, c.want) << c.method << " " << c.target;
        EXPECT_EQ(reply.Header("content-type"), "text/json; utf-8") << c.target;
        EXPECT_EQ(reply.Header("access-control-allow-origin"), "*") << c.target;
        EXPECT_EQ(reply.Header("content-length"), std::to_string(c.want.size())) << c.target;
    }
}

TEST_F(RpcEnvelopeTest, KeepAliveServesRequestsInTurn) {
    // Both requests travel on one connection. The first relies on HTTP/1.1 staying open by
    // default; the second asks for close, which ends the stream.
    const std::string two =
        "GET /query?action=last_block HTTP/1.1\r\nHost: a\r\n\r\n"
        "GET / HTTP/1.1\r\nHost: a\r\nConnection: close\r\n\r\n";
    auto all = testing::HttpReadAll(port, two);
    ASSERT_TRUE(all.ok()) << all.error().text();
    const size_t first = all->find(R"({"height":10,"ret":0})");
    ASSERT_NE(first, std::string::npos) << *all;
    // Searching from the first reply's offset proves the order as well as the presence of the
    // second reply.
    EXPECT_NE(all->find(kService, first), std::string::npos) << *all;
}

// Requests over a limit or unreadable get an error in the envelope with a fitting status, and the
// interface goes on serving.
TEST_F(RpcEnvelopeTest, OversizedAndMalformedRequestsAreAnswered) {
    struct Case {
        const char* name;
        std::string raw;
        int status;
        // Empty where the wording is not checked; status and "ret" still are.
        std::string errmsg;
    };
    const std::string long_target = "/query?action=last_block&pad=" + std::string(70 * 1024, 'a');
    // 4194305 bytes, one over the limit. The Content-Length and the hex chunk size 400001 below
    // are this same number, so the three must change together.
    const std::string big_body(4 * 1024 * 1024 + 1, 'x');
    const std::vector<Case> cases = {
        {"URL over 64 KiB", "GET " + long_target + " HTTP/1.1\r\nHost: a\r\n\r\n", 431,
         "request line and header over 65536 bytes"},
        {"header over 64 KiB", "GET / HTTP/1.1\r\nHost: a\r\nX-Pad: " + std::string(65536, 'p') + "\r\n\r\n",
         431, "request line and header over 65536 bytes"},
        {"body over 4 MiB, announced",
         "POST /submit?action=transaction HTTP/1.1\r\nHost: a\r\nContent-Length: 4194305\r\n\r\n" + big_body,
         413, "request body over 4194304 bytes"},
        {"body over 4 MiB, chunked",
         "POST /submit?action=transaction HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: "
         "chunked\r\n\r\n400001\r\n" +
             big_body.substr(0, 0x400001) + "\r\n0\r\n\r\n",
         413, "request body over 4194304 bytes"},
        {"not HTTP", "HELLO THERE\r\n\r\n", 400, ""},
        {"bad header line", "GET / HTTP/1.1\r\nHost a\r\n\r\n", 400, ""},
        {"bad escape in the path", "GET /qu%zzery HTTP/1.1\r\nHost: a\r\n\r\n", 400,
         "malformed request target: bad escape in the path"},
    };
    for (const Case& c : cases) {
        auto reply = testing::HttpExchange(port, c.raw);
        ASSERT_TRUE(reply.ok()) << c.name << ": " << reply.error().text();
        EXPECT_EQ(reply->status, c.status) << c.name;
        const nlohmann::json body = nlohmann::json::parse(reply->body, nullptr, false);
        // The default 0 differs from the wanted 1, so a body without "ret" fails too.
        EXPECT_EQ(body.value("ret", 0), 1) << c.name << ": " << reply->body;
        if (!c.errmsg.empty()) {
            EXPECT_EQ(body.value("errmsg", ""), c.errmsg) << c.name;
        }
        // After a refused request the unread rest could be taken for the next request, so the
        // connection cannot be reused.
        EXPECT_EQ(reply->Header("connection"), "close") << c.name;
        EXPECT_EQ(Get("/").body, kService) << "after " << c.name;
    }
}

// Replaces the base SetUp instead of calling it, because that would first start a service with
// default limits. The tip is still set before the service starts.
class RpcLimitsTest : public RpcTest {
  protected:
    void SetUp() override {
        SetTip(10);
        server::HttpLimits limits;
        // The 408 message quotes this number, so the expected text changes with it.
        limits.read_timeout = std::chrono::milliseconds(300);
        limits.idle_timeout = std::chrono::milliseconds(300);
        limits.max_connections = 3;
        StartService(limits);
    }
};

TEST_F(RpcLimitsTest, SlowRequestsTimeOutAndIdleConnectionsClose) {
    namespace net = core::sys::net;
    const auto addr = net::TcpAddr::FromIPv4({127, 0, 0, 1}, port);
    // Half a request: answered 408 once the read time runs out.
    auto slow = testing::HttpExchange(port, "GET /query?action=last_block HTTP/1.1\r\nHost: a\r\n");
    ASSERT_TRUE(slow.ok()) << slow.error().text();
    EXPECT_EQ(slow->status, 408);
    EXPECT_EQ(nlohmann::json::parse(slow->body).value("errmsg", ""), "request not received within 300 ms");
    // Nothing at all: closed without a reply after the idle time.
    auto idle = net::Conn::Dial(addr, std::chrono::seconds(5));
    ASSERT_TRUE(idle.ok());
    uint8_t byte = 0;
    const auto started = std::chrono::steady_clock::now();
    // The deadline of 5 s makes a server that never closes fail the test rather than hang it; the
    // EOF text then tells a close from a timeout.
    const core::sys::Error closed = (*idle)->ReadFull({&byte, 1}, net::DeadlineIn(std::chrono::seconds(5)));
    EXPECT_EQ(closed.text(), net::kErrEOF);
    // Ten times the idle time, to allow for a slow machine, yet below the read deadline.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(3));
    EXPECT_EQ(Get("/").body, kService);
}

TEST_F(RpcLimitsTest, ConnectionsOverTheCapAreTurnedAway) {
    namespace net = core::sys::net;
    const auto addr = net::TcpAddr::FromIPv4({127, 0, 0, 1}, port);
    // Keeps the connections open. They send nothing, so the idle time of 300 ms runs for each, and
    // the fourth request has to arrive before it ends.
    std::vector<net::ConnPtr> held;
    for (int i = 0; i < 3; ++i) {
        auto conn = net::Conn::Dial(addr, std::chrono::seconds(5));
        ASSERT_TRUE(conn.ok());
        held.push_back(*conn);
    }
    // The accept of the third may still be under way; wait until all three count.
    for (int i = 0; i < 100 && service->OpenConnections() < 3; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    auto turned = testing::HttpGet(port, "/");
    ASSERT_TRUE(turned.ok()) << turned.error().text();
    EXPECT_EQ(turned->status, 503);
    // The raw string needs the delimiter x because the message itself contains a parenthesis
    // followed by a quote, which would end a plain one.
    EXPECT_EQ(turned->body, R"x({"errmsg":"too many open connections (at most 3)","ret":1})x");
    for (auto& conn : held) conn->Shutdown();
    held.clear();
    // Served again once those are gone.
    bool served = false;
    // The server notices the closed connections in its own time, so a 503 or a failed exchange is
    // retried, with about 2 s of waiting in total.
    for (int i = 0; i < 100 && !served; ++i) {
        auto again = testing::HttpGet(port, "/");
        served = again.ok() && again->status == 200;
        if (!served) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_TRUE(served);
}

}  // namespace
}  // namespace tevrin::service::rpc
