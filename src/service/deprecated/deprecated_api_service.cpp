/*
 * Wires the older interface to an HTTP server: the constructor collects the backend, engine, pool,
 * clock and caches into one context, and starting fills the action table, builds a server with its
 * routes and listens. A request then passes from the server through a small adapter to a member
 * handler, which hands the shared context to a free function that does the work. "/query" also
 * needs the action table, and the block feed gets just the engine. Handlers hold a plain pointer
 * to the service, so it must outlive its server's activity.
 */
#include "service/deprecated/deprecated_api_service.hpp"

#include <utility>

#include "core/sys/output.hpp"
#include "service/deprecated/block_feed.hpp"
#include "service/deprecated/home_page.hpp"
#include "service/deprecated/operate_route.hpp"
#include "service/deprecated/query_route.hpp"

namespace tevrin::service::deprecated {

using core::sys::Error;

DeprecatedApiService::DeprecatedApiService(DeprecatedApiServiceConfig config,
                                           core::interfaces::Backend* backend,
                                           core::interfaces::BlockChain* blockchain,
                                           core::interfaces::TxPool* txpool)
    : config_(std::move(config)) {
    context_.backend = backend;
    context_.blockchain = blockchain;
    context_.txpool = txpool;
    // An empty function is copied as it is; NowOf then uses the system clock.
    context_.now = config_.Now;
    // Points at this object's own member, so the process-wide pair is not used and two services do
    // not share cached pages.
    context_.caches = &caches_;
}

// Stops the server before the members that its handlers use are destroyed.
DeprecatedApiService::~DeprecatedApiService() { Stop(); }

Error DeprecatedApiService::Start() {
    // The engine and the pool are required; the backend is not checked here.
    if (context_.blockchain == nullptr) return Error("api.blockchain not be set.");
    if (context_.txpool == nullptr) return Error("api.txpool not be set.");
    RunHttpRpcService(config_.HttpListenPort);
    return {};
}

void DeprecatedApiService::RunHttpRpcService(int64_t port) {
    initRoutes();
    server_ = buildServer({});
    server::ListenOnEveryAddressOrExit(*server_, "[Deprecated Api Service]", port);
}

core::sys::Result<uint16_t> DeprecatedApiService::Serve(std::string_view host, int64_t port,
                                                        const server::HttpLimits& limits) {
    initRoutes();
    server_ = buildServer(limits);
    return server_->ListenAndServe(host, port);
}

void DeprecatedApiService::Stop() {
    // Does nothing when no server was ever built. `server_` is kept after stopping, so the
    // destructor calls Stop on it again after an explicit Stop.
    if (server_) server_->Stop();
}

void DeprecatedApiService::initRoutes() {
    // Emptied first so that a repeated start builds the table afresh.
    actions_.clear();
    AddLedgerQueryActions(actions_);
    AddBlockQueryActions(actions_);
    AddCreationActions(actions_);
    AddHashRateActions(actions_);
}

std::unique_ptr<server::HttpServer> DeprecatedApiService::buildServer(const server::HttpLimits& limits) {
    auto http = std::make_unique<server::HttpServer>(limits);
    // Turns a member function into the callable that the server expects, binding it to this
    // service.
    const auto route = [this](void (DeprecatedApiService::*deal)(const server::Request&, server::Response&)) {
        return [this, deal](const server::Request& req, server::Response& w) { (this->*deal)(req, w); };
    };
    http->HandleWebSocket(std::string(kBlockFeedPath), webSocketHandler());
    http->Handle("/", route(&DeprecatedApiService::dealHome));
    // Paths without a route of their own get the home page, not an error.
    http->HandleOthers(route(&DeprecatedApiService::dealHome));
    http->Handle("/query", route(&DeprecatedApiService::dealQuery));
    http->Handle("/operate", route(&DeprecatedApiService::dealOperate));
    http->Handle("/operatehex", route(&DeprecatedApiService::dealOperateHex));
    return http;
}

void DeprecatedApiService::dealHome(const server::Request&, server::Response& w) {
    // The qualifier is needed: inside the class the bare name would find this member and not the
    // free function.
    w.Write(deprecated::dealHome(context_));
}

void DeprecatedApiService::dealQuery(const server::Request& req, server::Response& w) {
    // The response is passed on, since the router writes it itself; the other handlers write a
    // returned value.
    routeQueryRequest(actions_, context_, parseRequestQuery(req), w);
}

// The server core has read the whole body within its limits before a handler runs; a body it cannot
// read is answered by the core itself.
void DeprecatedApiService::dealOperate(const server::Request& req, server::Response& w) {
    w.Write(routeOperateRequest(context_, req.body));
}

void DeprecatedApiService::dealOperateHex(const server::Request& req, server::Response& w) {
    w.Write(routeOperateHexRequest(context_, req.body));
}

server::WebSocketHandler DeprecatedApiService::webSocketHandler() {
    server::WebSocketHandler handler;
    // The origin is judged here, apart from the messages, and needs no service state, so nothing
    // is captured.
    handler.accept = [](const server::Request& req) { return blockFeedOriginAccepted(req.origin); };
    handler.on_message = [this](std::string_view message) {
        return answerBlockFeed(context_.blockchain, message);
    };
    handler.on_error = [](std::string_view error) { core::sys::PrintLine(error); };
    return handler;
}

}  // namespace tevrin::service::deprecated
