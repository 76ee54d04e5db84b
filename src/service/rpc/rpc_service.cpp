/*
 * Fills the action tables, builds the HTTP server around them and dispatches each request to a
 * handler. A request's form is parsed first, then its action is looked up in the table of its
 * path, and the matching member function writes the reply. Handlers that need the chain fetch its
 * current state for each request, so nothing about the chain is kept between calls. The tables
 * must be filled before listening begins, because the server's threads read them without a lock.
 */
#include "service/rpc/rpc_service.hpp"

#include <utility>

#include "core/interfaces/block_chain.hpp"
#include "service/rpc/response.hpp"

namespace tevrin::service::rpc {

using core::sys::Error;

namespace {

constexpr std::string_view kServiceName = "tevrin node rpc";

}  // namespace

RpcService::RpcService(RpcConfig config, core::interfaces::Backend* backend, core::interfaces::TxPool* txpool)
    : config_(config), backend_(backend), txpool_(txpool) {}

// Stops the server while the tables and pointers that its handlers use still exist.
RpcService::~RpcService() { Stop(); }

Error RpcService::Start() {
    // Handlers use both pointers without checking them again. Serve does not make these checks, so
    // its caller has to supply both.
    if (backend_ == nullptr) return Error("api.backend not be set.");
    if (txpool_ == nullptr) return Error("api.txpool not be set.");
    RunHttpRpcService(config_.HttpListenPort);
    return {};
}

void RpcService::RunHttpRpcService(int64_t port) {
    initRoutes();
    server_ = buildServer({});
    server::ListenOnEveryAddressOrExit(*server_, "[RPC Service]", port);
}

core::sys::Result<uint16_t> RpcService::Serve(std::string_view host, int64_t port,
                                              const server::HttpLimits& limits) {
    initRoutes();
    server_ = buildServer(limits);
    return server_->ListenAndServe(host, port);
}

void RpcService::Stop() {
    // There is no server until Start or Serve has built one, so stopping earlier does nothing.
    if (server_) server_->Stop();
}

void RpcService::initRoutes() {
    submitRoutes_ = {{"transaction", &RpcService::submitTransaction}};
    createRoutes_ = {
        {"accounts", &RpcService::createAccounts},
        {"value_transfer_tx", &RpcService::createValueTransferTx},
    };
    operateRoutes_ = {{"raise_tx_fee", &RpcService::raiseTxFee}};
    queryRoutes_ = {
        {"total_supply", &RpcService::totalSupply},
        {"balances", &RpcService::balances},
        {"diamond", &RpcService::diamond},
        {"channel", &RpcService::channel},
        {"last_block", &RpcService::lastBlock},
        {"block_intro", &RpcService::blockIntro},
        {"vdns", &RpcService::vdns},
        {"scan_value_transfers", &RpcService::scanTransfersOfTransactionByPosition},
    };
}

std::unique_ptr<server::HttpServer> RpcService::buildServer(const server::HttpLimits& limits) {
    auto http = std::make_unique<server::HttpServer>(limits);
    http->HandleOthers([](const server::Request&, server::Response& w) {
        ResponseData(w, nlohmann::json{{"service", kServiceName}});
    });
    const auto route = [this](const Routes& routes, bool read_body) {
        // The captured reference leads to the member table itself, not to the parameter of the
        // outer lambda, so it stays valid after that lambda returns. It does tie the server to
        // this object: the service must not go away while requests run.
        return [this, &routes, read_body](const server::Request& req, server::Response& w) {
            dealRoutes(routes, read_body, req, w);
        };
    };
    http->Handle("/query", route(queryRoutes_, false));
    http->Handle("/create", route(createRoutes_, false));
    http->Handle("/submit", route(submitRoutes_, true));
    http->Handle("/operate", route(operateRoutes_, false));
    // Requests over a limit get the envelope too, with the status the server picks.
    http->SetErrorWriter(
        [](std::string_view message, server::Response& w) { ResponseErrorString(w, message); });
    return http;
}

void RpcService::dealRoutes(const Routes& routes, bool read_body, const server::Request& req,
                            server::Response& w) {
    // The body of "/submit" is the transaction, so there only the query gives parameters.
    RpcRequest r{req, req.Form(!read_body),
                 read_body ? core::sys::ByteView(req.body) : core::sys::ByteView()};
    // The action is a view into the form held by r, so r has to live until the lookup and any
    // error text are done.
    const std::string_view action = r.form.First("action");
    if (action.empty()) return ResponseErrorString(w, "param 'action' must give.");
    // The map's transparent comparison lets the view be looked up without building a string. The
    // match is exact, including letter case.
    const auto found = routes.find(action);
    if (found == routes.end())
        return ResponseErrorString(w, "not find action <" + std::string(action) + ">.");
    (this->*(found->second))(r, w);
}

core::sys::Result<core::interfaces::ChainStatePtr> RpcService::state() {
    core::interfaces::ChainStatePtr current = backend_->BlockChain().State();
    if (!current) return Error("block chain state is not ready.");
    return current;
}

}  // namespace tevrin::service::rpc
