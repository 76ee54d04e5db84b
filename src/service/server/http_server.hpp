// The HTTP/1.1 server core that the node's HTTP interfaces share: one listening socket, a small pool of
// serving threads, keep-alive connections with read, idle and write time-outs, limits on the header and
// body of a request, a cap on open connections, and routing by exact path with one handler for every
// other path. A request that breaks a limit or cannot be read is answered by the error writer with a
// fitting status, and the connection is closed. A path may instead be served as a WebSocket: the upgrade
// request is read under the same limits, and the connection then carries whole messages, each capped in
// size, with the idle and write time-outs of the limits, until one side closes it.
// Built and routed by a service on start-up's thread; handlers run on the serving threads, several at
// once, and must guard whatever they share. Stop (or the destructor) may be called from any other thread.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "core/sys/error.hpp"
#include "service/server/http_message.hpp"

namespace tevrin::service::server {

inline constexpr int kStatusBadRequest = 400;
inline constexpr int kStatusForbidden = 403;
inline constexpr int kStatusRequestTimeout = 408;
inline constexpr int kStatusPayloadTooLarge = 413;
inline constexpr int kStatusHeaderTooLarge = 431;
inline constexpr int kStatusInternalError = 500;
inline constexpr int kStatusUnavailable = 503;

struct HttpLimits {
    size_t header_max = 64 * 1024;                    // bytes: request line and header fields together
    size_t body_max = 4 * 1024 * 1024;                // bytes
    std::chrono::milliseconds read_timeout{30'000};   // from a request's first byte to its last
    std::chrono::milliseconds idle_timeout{60'000};   // for the first byte of a request
    std::chrono::milliseconds write_timeout{30'000};  // to send one reply
    size_t max_connections = 256;                     // open connections; more are answered and closed
    size_t threads = 0;                               // serving threads; 0: one per processor, 2 to 16
    size_t websocket_message_max = 32 * 1024 * 1024;  // bytes of one received WebSocket message
    std::chrono::milliseconds websocket_idle_timeout{120'000};  // for the next WebSocket message
};

using Handler = std::function<void(const Request&, Response&)>;
// Writes the reply to a request that broke a limit or could not be read; the server then sets the
// status and closes the connection.
using ErrorWriter = std::function<void(std::string_view message, Response&)>;

// What a WebSocket handler does after one whole client message.
struct WebSocketReply {
    enum class Kind {
        kNone,          // nothing is sent; the next message is awaited
        kSend,          // `binary` is sent as one binary message, then the next message is awaited
        kSendAndClose,  // `binary` is sent as one binary message, then the connection is closed
    };
    Kind kind = Kind::kNone;
    std::string binary;
};

struct WebSocketHandler {
    // Whether to take the upgrade request; a refusal is answered with status 403.
    std::function<bool(const Request&)> accept;
    // Runs on a serving thread for every whole message (text and binary alike), one at a time per
    // connection; the connection waits meanwhile.
    std::function<WebSocketReply(std::string_view message)> on_message;
    // A receive or send failure (the client closed, a broken frame, a message over the cap, a time-out);
    // the connection is closed after it.
    std::function<void(std::string_view error)> on_error;
};

class HttpServer {
  public:
    explicit HttpServer(HttpLimits limits = {});
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // Routing, before ListenAndServe: a handler for one exact (decoded) path, and one for all others.
    void Handle(std::string path, Handler handler);
    void HandleOthers(Handler handler);
    // A WebSocket endpoint at one exact path; a request there that is not an upgrade gets status 400.
    void HandleWebSocket(std::string path, WebSocketHandler handler);
    void SetErrorWriter(ErrorWriter writer);

    // Listens on `host` ("" for every local IPv4 address) at `port` (0 takes a free one) and starts the
    // serving threads; gives the bound port. Fails with "listen tcp <host>:<port>: <reason>".
    [[nodiscard]] core::sys::Result<uint16_t> ListenAndServe(std::string_view host, int64_t port);

    // Stops accepting, closes every connection and joins the serving threads. Idempotent.
    void Stop();

    // Connections being served now (WebSocket ones included), those turned away over the cap not counted.
    size_t OpenConnections() const;

    struct Impl;

  private:
    std::unique_ptr<Impl> impl_;
};

// Listens on every local address and then prints "<service> Http listen on port: <port>" as one line; a
// port that cannot be listened on ends the process through the process logger ("ListenAndServe Error:
// ...") with no listen line, so start-up never goes on with the interface missing.
void ListenOnEveryAddressOrExit(HttpServer& server, std::string_view service, int64_t port);

}  // namespace tevrin::service::server
