// MinerConsole: the mining pool's web console, a small HTTP server that only reads the pool: an HTML
// overview on every path, the settings and counts on "/api/console" and the addresses of the period in
// progress on "/api/addresses". The two JSON replies are cached for 10 seconds from the moment they are
// built.
// Built and started by start-up right after the pool has started (and by tests); requests run on the
// server's threads, several at once; the caches are guarded by the console's own lock. Stop (or the
// destructor) may be called from any other thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/sys/error.hpp"
#include "miner/console/console_pages.hpp"
#include "miner/console/miner_console_config.hpp"
#include "miner/console/pool_view.hpp"
#include "service/server/http_message.hpp"
#include "service/server/http_server.hpp"

namespace tevrin::miner::console {

inline constexpr std::chrono::seconds kCacheLifetime{10};
inline constexpr std::chrono::seconds kConsoleTimeout{10};  // read, idle and write, each
inline constexpr size_t kConsoleHeaderMax = 8 * 1024;       // bytes of a request's head
inline constexpr size_t kConsoleBodyMax = 8 * 1024;         // bytes of a request's body
inline constexpr size_t kConsoleMaxConnections = 64;        // open connections
inline constexpr size_t kConsoleThreads = 2;                // serving threads
inline constexpr std::string_view kJsonContentType = "text/json;charset=utf-8";
inline constexpr std::string_view kHtmlContentType = "text/html; charset=utf-8";

class MinerConsole {
  public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    // `pool` may be null, in which case Start fails. `clock` dates the caches.
    MinerConsole(
        MinerConsoleConfig config, std::shared_ptr<const PoolView> pool,
        Clock clock = [] { return std::chrono::steady_clock::now(); });
    ~MinerConsole();
    MinerConsole(const MinerConsole&) = delete;
    MinerConsole& operator=(const MinerConsole&) = delete;

    // Fails with "miner pool not be set." without a pool. Otherwise serves on every local address at the
    // configured port and then prints the listen line; a port that cannot be listened on prints only
    // its error, and the node goes on without the console.
    [[nodiscard]] core::sys::Error Start();
    // Serves on `host` ("" for every local address) at `port` (0 takes a free one); gives the bound port.
    // Fails with "miner pool not be set." or the listener's error. Tests listen on 127.0.0.1.
    [[nodiscard]] core::sys::Result<uint16_t> Serve(std::string_view host, int64_t port);
    // Ends the listener and its connections; idempotent.
    void Stop();

    // The three pages, as the server calls them.
    void HandleConsole(const service::server::Request& req, service::server::Response& res);
    void HandleAddresses(const service::server::Request& req, service::server::Response& res);
    void HandleHome(const service::server::Request& req, service::server::Response& res);

  private:
    template <typename T>
    struct Cached {
        T value;
        std::chrono::steady_clock::time_point built;
    };

    bool Fresh(std::chrono::steady_clock::time_point built) const;

    const MinerConsoleConfig config_;
    const std::shared_ptr<const PoolView> pool_;
    const Clock clock_;

    std::mutex cacheMutex_;  // guards consoleCache_, listCache_
    std::optional<Cached<std::string>> consoleCache_;
    std::optional<Cached<std::vector<AccountWithPowerRatio>>> listCache_;

    std::mutex serverMutex_;  // guards server_
    std::unique_ptr<service::server::HttpServer> server_;
};

}  // namespace tevrin::miner::console
