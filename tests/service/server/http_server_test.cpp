// The server core under clients that hold connections: the caps per remote address and the WebSocket
// caps of their own, the budget of all WebSocket messages being received at once, the idle time that
// only an answer extends, and what a connection keeps once its reply or message is done. Clients come
// from several loopback addresses (127.0.0.x), so that the per-address shares can be told apart.
#include "service/server/http_server.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/sys/sprintf.hpp"
#include "support/allocated_bytes.hpp"
#include "support/eventually.hpp"
#include "support/websocket_test_client.hpp"

namespace tevrin::service::server {
namespace {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using testing::AllocatedBytes;
using testing::Eventually;
using testing::WebSocketTestClient;
using tcp = net::ip::tcp;

constexpr std::string_view kEcho = "echo";  // a message starting so is answered with its size
constexpr size_t kBigReply = 1024 * 1024;   // bytes of the reply of "/big"
constexpr size_t kKib = 1024;

class HttpServerTest : public ::testing::Test {
  protected:
    void Start(const HttpLimits& limits) {
        server = std::make_unique<HttpServer>(limits);
        server->HandleOthers([](const Request&, Response& w) { w.Write("ok"); });
        server->Handle("/big", [](const Request&, Response& w) { w.Write(std::string(kBigReply, 'b')); });
        WebSocketHandler ws;
        ws.on_message = [](std::string_view message) {
            if (!message.starts_with(kEcho)) return WebSocketReply{};
            return WebSocketReply{WebSocketReply::Kind::kSend, std::to_string(message.size())};
        };
        ws.on_error = [this](std::string_view error) {
            std::lock_guard<std::mutex> lock(mu);
            errors.emplace_back(error);
        };
        server->HandleWebSocket("/websocket", ws);
        auto bound = server->ListenAndServe("127.0.0.1", 0);
        ASSERT_TRUE(bound.ok()) << bound.error().text();
        port = *bound;
    }
    bool HasError(const std::string& error) {
        std::lock_guard<std::mutex> lock(mu);
        return std::find(errors.begin(), errors.end(), error) != errors.end();
    }

    std::mutex mu;  // guards errors
    std::vector<std::string> errors;
    // Last, so that it stops (and no serving thread reports an error) before the fields above go.
    std::unique_ptr<HttpServer> server;
    uint16_t port = 0;
};

TEST_F(HttpServerTest, EachAddressHasAShareAndWebSocketsACapOfTheirOwn) {
    HttpLimits limits;
    limits.max_connections = 4;
    limits.max_connections_per_address = 2;
    limits.max_websockets = 3;
    limits.max_websockets_per_address = 2;
    Start(limits);

    // One address holds its share of idle connections: its next is turned away, others are served.
    net::io_context ioc;
    std::vector<tcp::socket> idle;
    for (int i = 0; i < 2; ++i) idle.push_back(testing::ConnectFrom(ioc, port, "127.0.0.2"));
    ASSERT_TRUE(Eventually([&] { return server->OpenConnections() == 2; }));
    const testing::PlainReply turned = testing::HttpGetFrom(port, "127.0.0.2", "/");
    EXPECT_EQ(turned.status, kStatusUnavailable);
    EXPECT_EQ(turned.body, "too many open connections from 127.0.0.2 (at most 2)");
    EXPECT_EQ(testing::HttpGetFrom(port, "127.0.0.3", "/").status, kStatusOk);
    // A served or turned-away connection counts until the server has seen it closed.
    ASSERT_TRUE(Eventually([&] { return server->OpenConnections() == 2; }));

    // WebSockets: two per address, three in all, refused with 503 past either.
    std::vector<std::unique_ptr<WebSocketTestClient>> feeds;
    const auto open_feed = [&](const char* source) {
        feeds.push_back(
            std::make_unique<WebSocketTestClient>(port, std::string(testing::kTestOrigin), source));
        EXPECT_FALSE(feeds.back()->handshake_error)
            << source << ": " << feeds.back()->handshake_error.message();
    };
    const auto refused = [&](const char* source) { return testing::UpgradeFrom(port, source); };
    open_feed("127.0.0.4");
    open_feed("127.0.0.4");
    testing::PlainReply reply = refused("127.0.0.4");
    EXPECT_EQ(reply.status, kStatusUnavailable);
    EXPECT_EQ(reply.body, "too many open websocket connections from 127.0.0.4 (at most 2)");
    ASSERT_TRUE(Eventually([&] { return server->OpenConnections() == 4; }));
    open_feed("127.0.0.5");
    reply = refused("127.0.0.6");
    EXPECT_EQ(reply.status, kStatusUnavailable);
    EXPECT_EQ(reply.body, "too many open websocket connections (at most 3)");
    // Three feeds and two idle connections are open, yet requests still find room under the cap of 4.
    ASSERT_TRUE(Eventually([&] { return server->OpenConnections() == 5 && server->OpenWebSockets() == 3; }));
    for (const char* source : {"127.0.0.3", "127.0.0.4", "127.0.0.7"}) {
        EXPECT_EQ(testing::HttpGetFrom(port, source, "/").status, kStatusOk) << source;
        // Its connection counts until the server has seen it closed.
        ASSERT_TRUE(Eventually([&] { return server->OpenConnections() == 5; }));
    }
    feeds[0]->Send("echo");
    EXPECT_EQ(feeds[0]->ReceiveMessage(), "4");

    // Each closed connection gives its place back, to its address too.
    feeds.clear();
    idle.clear();
    ASSERT_TRUE(Eventually([&] { return server->OpenConnections() == 0; }));
    EXPECT_EQ(server->OpenWebSockets(), 0u);
    EXPECT_EQ(testing::HttpGetFrom(port, "127.0.0.2", "/").status, kStatusOk);
    WebSocketTestClient again(port, std::string(testing::kTestOrigin), "127.0.0.4");
    EXPECT_FALSE(again.handshake_error);
}

TEST_F(HttpServerTest, MessagesPastTheReceiveBudgetCloseOnlyTheirConnection) {
    HttpLimits limits;
    limits.websocket_receive_budget = 1024 * kKib;
    Start(limits);

    // A first part of 300 KiB, its message left open.
    WebSocketTestClient first(port);
    ASSERT_FALSE(first.handshake_error);
    first.SendPart(std::string(kEcho) + std::string(300 * kKib, 'a'), false);
    ASSERT_TRUE(Eventually([&] { return server->WebSocketBytesHeld() >= 300 * kKib; }));

    // A second client's 800 KiB would pass the budget: that connection is closed with a reason.
    WebSocketTestClient second(port);
    ASSERT_FALSE(second.handshake_error);
    second.SendBinary(std::string(800 * kKib, 'b'));
    auto cut = second.Receive();
    ASSERT_TRUE(std::holds_alternative<beast::error_code>(cut));
    EXPECT_EQ(std::get<beast::error_code>(cut), websocket::error::closed);
    EXPECT_EQ(second.close_code(), static_cast<uint16_t>(websocket::close_code::try_again_later));
    EXPECT_TRUE(HasError("websocket messages being received would pass 1048576 bytes"));

    // The first message still arrives whole, and its grown buffer is freed after it.
    first.SendPart("0123456789", true);
    EXPECT_EQ(first.ReceiveMessage(), std::to_string(kEcho.size() + 300 * kKib + 10));
    ASSERT_TRUE(Eventually([&] { return server->WebSocketBytesHeld() <= 64 * kKib; }))
        << server->WebSocketBytesHeld();

    // With the budget free again, a message as large as the first is taken (its buffer may grow to
    // twice its size, which then still fits).
    WebSocketTestClient third(port);
    ASSERT_FALSE(third.handshake_error);
    third.SendBinary(std::string(kEcho) + std::string(400 * kKib, 'c'));
    EXPECT_EQ(third.ReceiveMessage(), std::to_string(kEcho.size() + 400 * kKib));
}

TEST_F(HttpServerTest, IgnoredMessagesDoNotExtendTheIdleTime) {
    HttpLimits limits;
    limits.websocket_idle_timeout = std::chrono::milliseconds(500);
    Start(limits);
    WebSocketTestClient client(port);
    ASSERT_FALSE(client.handshake_error);
    client.Send("echo");
    EXPECT_EQ(client.ReceiveMessage(), "4");
    // A message every 100 ms that the handler does not answer: the connection still ends after its idle
    // time from the last answer, well before these 4 seconds are up.
    bool closed = false;
    for (int i = 0; i < 40 && !closed; ++i) {
        closed = !client.TrySend("x");
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_TRUE(closed);
    EXPECT_TRUE(Eventually([&] { return HasError("i/o timeout"); }));
}

TEST_F(HttpServerTest, KeptAliveConnectionsDoNotKeepTheirReplies) {
    Start({});
    constexpr int kClients = 20;
    net::io_context ioc;
    std::vector<tcp::socket> held;
    // Each connection is opened and served once before the measure, so that only the big reply differs.
    const auto ask = [&](tcp::socket& socket, const char* target) {
        http::request<http::empty_body> req{http::verb::get, target, 11};
        req.set(http::field::host, "127.0.0.1");
        http::write(socket, req);
        beast::flat_buffer buffer;
        http::response<http::string_body> res;
        http::read(socket, buffer, res);
        return res.body().size();
    };
    for (int i = 0; i < kClients; ++i) {
        held.push_back(testing::ConnectFrom(ioc, port, core::sys::Sprintf("127.0.1.%d", i + 1)));
        ASSERT_EQ(ask(held.back(), "/"), 2u);
    }
    const size_t before = AllocatedBytes();
    for (tcp::socket& socket : held) ASSERT_EQ(ask(socket, "/big"), kBigReply);
    // The replies are written; the connections stay open, waiting for their next request, and keep
    // far less than one reply each.
    EXPECT_TRUE(Eventually([&] { return AllocatedBytes() < before + kClients * kBigReply / 8; }))
        << before << " -> " << AllocatedBytes();
    EXPECT_EQ(server->OpenConnections(), static_cast<size_t>(kClients));
}

}  // namespace
}  // namespace tevrin::service::server
