// A blocking WebSocket client for tests of the node's WebSocket endpoints on loopback: the handshake
// (with an Origin header or none, from a chosen loopback source address), whole or partial messages out,
// whole messages in, every read giving up after kWebSocketTestTimeout. Also a plain HTTP exchange from a
// chosen source address and an idle connection that holds a server's slot. Used on the test's threads;
// each object is one connection.
#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace tevrin::testing {

inline constexpr std::chrono::seconds kWebSocketTestTimeout{5};
inline constexpr std::string_view kTestOrigin = "http://example.test";

// A TCP connection to 127.0.0.1:port from `source` (a loopback address, port chosen by the system).
boost::asio::ip::tcp::socket ConnectFrom(boost::asio::io_context& ioc, uint16_t port,
                                         std::string_view source = "127.0.0.1");

class WebSocketTestClient {
  public:
    // Connects to `path` and performs the handshake; its error (none when upgraded) and the server's
    // reply are kept for the test.
    WebSocketTestClient(uint16_t port, std::optional<std::string> origin = std::string(kTestOrigin),
                        std::string_view source = "127.0.0.1", std::string_view path = "/websocket");

    boost::beast::error_code handshake_error;
    boost::beast::websocket::response_type handshake_reply;

    void Send(std::string_view text);
    // Send, but false where Send would throw (the connection is gone).
    bool TrySend(std::string_view text);
    void SendBinary(std::string_view bytes);
    // One frame of a message; `last` ends the message.
    void SendPart(std::string_view bytes, bool last);
    // The next message, or the error that ended the connection.
    std::variant<std::string, boost::beast::error_code> Receive();
    std::string ReceiveMessage();
    bool last_was_binary() const { return ws_.got_binary(); }
    // The code of the close frame the server sent, once Receive gave websocket::error::closed.
    uint16_t close_code() const { return ws_.reason().code; }

  private:
    boost::asio::io_context ioc_;
    boost::beast::websocket::stream<boost::asio::ip::tcp::socket> ws_;
};

struct PlainReply {
    int status = 0;  // 0 when no whole reply came
    std::string body;
};
// A connection from `source` that has been served one GET of "/" and stays open, so the server counts it
// for as long as the test holds it; an empty optional when the GET was not answered with status 200.
std::optional<boost::asio::ip::tcp::socket> ServedOnceFrom(boost::asio::io_context& ioc, uint16_t port,
                                                           std::string_view source);
// One GET of `target` from `source`, with Connection: close.
PlainReply HttpGetFrom(uint16_t port, std::string_view source, std::string_view target);
// A WebSocket upgrade request for `path` from `source`, and the server's whole reply when it refuses.
PlainReply UpgradeFrom(uint16_t port, std::string_view source, std::string_view path = "/websocket");

}  // namespace tevrin::testing
