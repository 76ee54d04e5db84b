// The HTTP/1.1 server core that the node's HTTP interfaces share: one listening socket, a small pool of
// serving threads, keep-alive connections with read, idle and write time-outs, limits on the header and
// body of a request, a cap on open connections, and routing by exact path with one handler for every
// other path. A request that breaks a limit or cannot be read is answered by the error writer with a
// fitting status, and the connection is closed.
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
};

using Handler = std::function<void(const Request&, Response&)>;
// Writes the reply to a request that broke a limit or could not be read; the server then sets the
// status and closes the connection.
using ErrorWriter = std::function<void(std::string_view message, Response&)>;

class HttpServer {
  public:
    explicit HttpServer(HttpLimits limits = {});
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // Routing, before ListenAndServe: a handler for one exact (decoded) path, and one for all others.
    void Handle(std::string path, Handler handler);
    void HandleOthers(Handler handler);
    void SetErrorWriter(ErrorWriter writer);

    // Listens on `host` ("" for every local IPv4 address) at `port` (0 takes a free one) and starts the
    // serving threads; gives the bound port. Fails with "listen tcp <host>:<port>: <reason>".
    [[nodiscard]] core::sys::Result<uint16_t> ListenAndServe(std::string_view host, int64_t port);

    // Stops accepting, closes every connection and joins the serving threads. Idempotent.
    void Stop();

    // Connections being served now, those turned away over the cap not counted.
    size_t OpenConnections() const;

    struct Impl;

  private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace tevrin::service::server
