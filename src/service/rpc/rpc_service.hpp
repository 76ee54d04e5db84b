// RpcService: the newer HTTP JSON interface. Four action routes ("/query", "/create", "/submit",
// "/operate") each dispatch on the parameter `action` into a table of handlers; every other path answers
// with an object that names the service. Replies use the envelope of response.hpp.
// Built and started by start-up on its thread (and by tests); the tables are filled before the listener
// starts and only read afterwards. Handlers run on the server's threads, several at once; they keep no
// state and reach the chain, its state and store and the pool only through their interfaces, which
// guard themselves. Private keys arrive as parameters, serve the one request and are never stored,
// printed or logged.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "core/interfaces/chain_state.hpp"
#include "core/interfaces/p2p.hpp"
#include "core/interfaces/tx_pool.hpp"
#include "core/sys/bytes.hpp"
#include "core/sys/error.hpp"
#include "service/rpc/rpc_config.hpp"
#include "service/server/form_values.hpp"
#include "service/server/http_message.hpp"
#include "service/server/http_server.hpp"

namespace tevrin::service::rpc {

// What a handler reads: the request, its form values and, on "/submit" only, its body.
struct RpcRequest {
    const server::Request& http;
    server::FormValues form;
    core::sys::ByteView body;
};

class RpcService {
  public:
    // The backend and the pool are not owned and must outlive the service.
    RpcService(RpcConfig config, core::interfaces::Backend* backend, core::interfaces::TxPool* txpool);
    ~RpcService();
    RpcService(const RpcService&) = delete;
    RpcService& operator=(const RpcService&) = delete;

    // Fails with "api.backend not be set." or "api.txpool not be set."; otherwise runs
    // RunHttpRpcService on the configured port and succeeds.
    [[nodiscard]] core::sys::Error Start();
    // Fills the tables, prints the listen line and listens on every local address. A port that cannot
    // be listened on ends the process through the process logger ("ListenAndServe Error: ...") before
    // this returns, so start-up never goes on with the interface missing.
    void RunHttpRpcService(int64_t port);
    // The same with the host and limits given and failures returned; gives the bound port (tests listen
    // on 127.0.0.1 and port 0).
    [[nodiscard]] core::sys::Result<uint16_t> Serve(std::string_view host, int64_t port,
                                                    const server::HttpLimits& limits = {});
    // Ends the listener and its connections (tests; the node never stops the service).
    void Stop();
    // Connections open now.
    size_t OpenConnections() const { return server_ ? server_->OpenConnections() : 0; }

  private:
    using Handler = void (RpcService::*)(const RpcRequest&, server::Response&);
    using Routes = std::map<std::string, Handler, std::less<>>;

    void initRoutes();
    std::unique_ptr<server::HttpServer> buildServer(const server::HttpLimits& limits);
    void dealRoutes(const Routes& routes, bool read_body, const server::Request& req, server::Response& w);

    // The engine's current state; "block chain state is not ready." when the engine has none.
    [[nodiscard]] core::sys::Result<core::interfaces::ChainStatePtr> state();

    // Creation, submission and fee raise.
    void createAccounts(const RpcRequest& r, server::Response& w);
    void createValueTransferTx(const RpcRequest& r, server::Response& w);
    void submitTransaction(const RpcRequest& r, server::Response& w);
    void raiseTxFee(const RpcRequest& r, server::Response& w);
    // Queries.
    void totalSupply(const RpcRequest& r, server::Response& w);
    void balances(const RpcRequest& r, server::Response& w);
    void diamond(const RpcRequest& r, server::Response& w);
    void channel(const RpcRequest& r, server::Response& w);
    void lastBlock(const RpcRequest& r, server::Response& w);
    void blockIntro(const RpcRequest& r, server::Response& w);
    void vdns(const RpcRequest& r, server::Response& w);
    // The value transfers of one confirmed transaction.
    void scanTransfersOfTransactionByPosition(const RpcRequest& r, server::Response& w);

    RpcConfig config_;
    core::interfaces::Backend* backend_;
    core::interfaces::TxPool* txpool_;
    Routes queryRoutes_;
    Routes createRoutes_;
    Routes submitRoutes_;
    Routes operateRoutes_;
    std::unique_ptr<server::HttpServer> server_;
};

}  // namespace tevrin::service::rpc
