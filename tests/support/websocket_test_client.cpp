#include "support/websocket_test_client.hpp"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/time.h>

namespace tevrin::testing {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = net::ip::tcp;

namespace {

void SetReadTimeout(tcp::socket& socket) {
    timeval tv{kWebSocketTestTimeout.count(), 0};
    setsockopt(socket.native_handle(), SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
}

}  // namespace

tcp::socket ConnectFrom(net::io_context& ioc, uint16_t port, std::string_view source) {
    tcp::socket socket(ioc);
    socket.open(tcp::v4());
    socket.bind(tcp::endpoint(net::ip::make_address(std::string(source)), 0));
    socket.connect(tcp::endpoint(net::ip::make_address("127.0.0.1"), port));
    SetReadTimeout(socket);
    return socket;
}

WebSocketTestClient::WebSocketTestClient(uint16_t port, std::optional<std::string> origin,
                                         std::string_view source, std::string_view path)
    : ws_(ConnectFrom(ioc_, port, source)) {
    ws_.set_option(websocket::stream_base::decorator([origin](websocket::request_type& req) {
        if (origin) req.set(beast::http::field::origin, *origin);
    }));
    ws_.handshake(handshake_reply, "127.0.0.1", std::string(path), handshake_error);
}

void WebSocketTestClient::Send(std::string_view text) {
    ws_.text(true);
    ws_.write(net::buffer(text.data(), text.size()));
}

bool WebSocketTestClient::TrySend(std::string_view text) {
    ws_.text(true);
    beast::error_code ec;
    ws_.write(net::buffer(text.data(), text.size()), ec);
    return !ec;
}

void WebSocketTestClient::SendBinary(std::string_view bytes) {
    ws_.binary(true);
    ws_.write(net::buffer(bytes.data(), bytes.size()));
}

void WebSocketTestClient::SendPart(std::string_view bytes, bool last) {
    ws_.binary(true);
    ws_.write_some(last, net::buffer(bytes.data(), bytes.size()));
}

std::variant<std::string, beast::error_code> WebSocketTestClient::Receive() {
    beast::flat_buffer buffer;
    beast::error_code ec;
    ws_.read(buffer, ec);
    if (ec) return ec;
    return beast::buffers_to_string(buffer.data());
}

std::string WebSocketTestClient::ReceiveMessage() {
    auto got = Receive();
    EXPECT_TRUE(std::holds_alternative<std::string>(got)) << std::get<beast::error_code>(got).message();
    return std::holds_alternative<std::string>(got) ? std::get<std::string>(got) : std::string();
}

namespace {

using Request = beast::http::request<beast::http::empty_body>;
using Reply = beast::http::response<beast::http::string_body>;

Request GetRequest(std::string_view target) {
    Request req{beast::http::verb::get, std::string(target), 11};
    req.set(beast::http::field::host, "127.0.0.1");
    return req;
}

// Sends the request and reads the reply; gives the read's error. A failed send is not one of its own:
// a server that refuses the connection may have answered before it closed.
beast::error_code Ask(tcp::socket& socket, const Request& req, Reply& res) {
    beast::error_code ec;
    beast::http::write(socket, req, ec);
    beast::flat_buffer buffer;
    beast::http::read(socket, buffer, res, ec);
    return ec;
}

PlainReply Exchange(uint16_t port, std::string_view source, const Request& req) {
    net::io_context ioc;
    tcp::socket socket = ConnectFrom(ioc, port, source);
    Reply res;
    if (Ask(socket, req, res)) return {};
    return {static_cast<int>(res.result_int()), res.body()};
}

}  // namespace

std::optional<tcp::socket> ServedOnceFrom(net::io_context& ioc, uint16_t port, std::string_view source) {
    tcp::socket socket = ConnectFrom(ioc, port, source);
    Reply res;
    if (Ask(socket, GetRequest("/"), res)) return std::nullopt;
    if (res.result_int() != 200 || !res.keep_alive()) return std::nullopt;
    return socket;
}

PlainReply HttpGetFrom(uint16_t port, std::string_view source, std::string_view target) {
    Request req = GetRequest(target);
    req.set(beast::http::field::connection, "close");
    return Exchange(port, source, req);
}

PlainReply UpgradeFrom(uint16_t port, std::string_view source, std::string_view path) {
    Request req = GetRequest(path);
    req.set(beast::http::field::connection, "Upgrade");
    req.set(beast::http::field::upgrade, "websocket");
    req.set(beast::http::field::sec_websocket_key, "dGhlIHNhbXBsZSBub25jZQ==");
    req.set(beast::http::field::sec_websocket_version, "13");
    req.set(beast::http::field::origin, std::string(kTestOrigin));
    return Exchange(port, source, req);
}

}  // namespace tevrin::testing
