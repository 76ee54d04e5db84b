#include "miner/console/miner_console.hpp"

#include <utility>

#include "core/sys/output.hpp"

namespace tevrin::miner::console {

namespace {

constexpr const char* kNoPool = "miner pool not be set.";

void SetJsonHeaders(service::server::Response& res) {
    res.SetHeader("Content-Type", kJsonContentType);
    // Lets scripts on pages from any origin read the JSON replies; the HTML page does not get this
    // header.
    res.SetHeader("Access-Control-Allow-Origin", "*");
}

}  // namespace

MinerConsole::MinerConsole(MinerConsoleConfig config, std::shared_ptr<const PoolView> pool, Clock clock)
    : config_(config), pool_(std::move(pool)), clock_(std::move(clock)) {}

// The handlers hold this object's pointer, so the server is stopped before the members they use
// are destroyed.
MinerConsole::~MinerConsole() { Stop(); }

core::sys::Error MinerConsole::Start() {
    if (!pool_) return core::sys::Error(kNoPool);
    core::sys::Result<uint16_t> bound = Serve("", config_.HttpListenPort);
    if (!bound.ok()) {
        core::sys::PrintLine(bound.error().text());
        return {};
    }
    // Only once the port is taken, so that a client that waits for the line is not refused.
    core::sys::PrintLine(
        core::sys::Sprintf("[Miner Pool Console] Http service listen on port: %d", config_.HttpListenPort));
    return {};
}

core::sys::Result<uint16_t> MinerConsole::Serve(std::string_view host, int64_t port) {
    if (!pool_) return core::sys::Error(kNoPool);
    service::server::HttpLimits limits;
    limits.header_max = kConsoleHeaderMax;
    limits.body_max = kConsoleBodyMax;
    limits.read_timeout = kConsoleTimeout;
    limits.idle_timeout = kConsoleTimeout;
    limits.write_timeout = kConsoleTimeout;
    limits.max_connections = kConsoleMaxConnections;
    limits.threads = kConsoleThreads;
    auto server = std::make_unique<service::server::HttpServer>(limits);
    server->Handle("/api/console", [this](const auto& req, auto& res) { HandleConsole(req, res); });
    server->Handle("/api/addresses", [this](const auto& req, auto& res) { HandleAddresses(req, res); });
    server->HandleOthers([this](const auto& req, auto& res) { HandleHome(req, res); });
    // The routes are registered before this call, so the first request already finds them. On
    // failure the function returns here, and a server started earlier keeps running.
    TEVRIN_ASSIGN_OR_RETURN(const uint16_t bound, server->ListenAndServe(host, port));
    std::lock_guard<std::mutex> lock(serverMutex_);
    if (server_) server_->Stop();
    server_ = std::move(server);
    return bound;
}

void MinerConsole::Stop() {
    std::unique_ptr<service::server::HttpServer> server;
    {
        std::lock_guard<std::mutex> lock(serverMutex_);
        // Taken out under the lock but stopped after it is released, so other callers do not wait
        // for the shutdown. A second call finds null and does nothing.
        server = std::move(server_);
    }
    if (server) server->Stop();
}

bool MinerConsole::Fresh(std::chrono::steady_clock::time_point built) const {
    // A value built at second 100 is fresh at 109 and stale at exactly 110.
    return clock_() - built < kCacheLifetime;
}

void MinerConsole::HandleConsole(const service::server::Request&, service::server::Response& res) {
    std::string json;
    {
        // Held while rebuilding, so requests that meet a stale cache together wait for one build
        // and share it. The text is copied out so that the reply is written without the lock.
        std::lock_guard<std::mutex> lock(cacheMutex_);
        if (!consoleCache_ || !Fresh(consoleCache_->built)) {
            consoleCache_ =
                Cached<std::string>{RenderConsoleJson(pool_->Config(), pool_->CurrentAccounts().size(),
                                                      pool_->CurrentTcpConnectingCount()),
                                    clock_()};
        }
        json = consoleCache_->value;
    }
    SetJsonHeaders(res);
    res.Write(json);
}

void MinerConsole::HandleAddresses(const service::server::Request& req, service::server::Response& res) {
    const AddressListQuery query = ReadAddressListQuery(req.Form(true));
    std::string json;
    {
        std::lock_guard<std::mutex> lock(cacheMutex_);
        if (!listCache_ || !Fresh(listCache_->built)) {
            // The sorted list is cached, not the reply, because each query picks other rows from
            // it. Rendering stays under the lock since it reads the cached list.
            listCache_ = Cached<std::vector<AccountWithPowerRatio>>{
                BuildAddressList(pool_->CurrentAccounts()), clock_()};
        }
        json = RenderAddressList(listCache_->value, query);
    }
    SetJsonHeaders(res);
    res.Write(json);
}

void MinerConsole::HandleHome(const service::server::Request&, service::server::Response& res) {
    // The page shows values that reach the pool from outside; the type is set so that no browser sniffs.
    res.SetHeader("Content-Type", kHtmlContentType);
    // Built anew for each request, with the accounts in the pool's own order, so its figures can
    // be newer than the cached JSON.
    res.Write(RenderHomePage(pool_->Config(), pool_->CurrentTcpConnectingCount(), pool_->CurrentAccounts()));
}

}  // namespace tevrin::miner::console
