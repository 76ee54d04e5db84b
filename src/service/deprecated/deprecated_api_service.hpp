// DeprecatedApiService: the older HTTP JSON interface on one port: the home page on "/" (and every path
// no other route takes), the action dispatch of "/query", the binary commands of "/operate" and
// "/operatehex", and the WebSocket block feed on "/websocket".
// Built and started by start-up on its thread (and by tests); the action table is filled before the
// listener starts and only read afterwards. Handlers run on the server's threads, several at once; they
// reach the chain, its state and store, the pool and the peers only through their interfaces, which
// guard themselves, and the service's two caches through their mutexes.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "core/interfaces/block_chain.hpp"
#include "core/interfaces/p2p.hpp"
#include "core/interfaces/tx_pool.hpp"
#include "core/sys/error.hpp"
#include "service/deprecated/actions.hpp"
#include "service/deprecated/context.hpp"
#include "service/deprecated/deprecated_api_config.hpp"
#include "service/server/http_server.hpp"

namespace tevrin::service::deprecated {

inline constexpr std::string_view kBlockFeedPath = "/websocket";

class DeprecatedApiService {
  public:
    // The backend, the engine and the pool are not owned and must outlive the service.
    DeprecatedApiService(DeprecatedApiServiceConfig config, core::interfaces::Backend* backend,
                         core::interfaces::BlockChain* blockchain, core::interfaces::TxPool* txpool);
    ~DeprecatedApiService();
    DeprecatedApiService(const DeprecatedApiService&) = delete;
    DeprecatedApiService& operator=(const DeprecatedApiService&) = delete;

    // Fails with "api.blockchain not be set." or "api.txpool not be set."; otherwise runs
    // RunHttpRpcService on the configured port and succeeds.
    [[nodiscard]] core::sys::Error Start();
    // Fills the action table, prints the listen line and listens on every local address. A port that
    // cannot be listened on ends the process through the process logger ("ListenAndServe Error: ...")
    // before this returns, so start-up never reports success with the interface missing.
    void RunHttpRpcService(int64_t port);
    // The same with the host and limits given and failures returned; gives the bound port (tests listen
    // on 127.0.0.1 and port 0).
    [[nodiscard]] core::sys::Result<uint16_t> Serve(std::string_view host, int64_t port,
                                                    const server::HttpLimits& limits = {});
    // Ends the listener and its connections (tests; the node never stops the service).
    void Stop();
    size_t OpenConnections() const { return server_ ? server_->OpenConnections() : 0; }

  private:
    void initRoutes();
    std::unique_ptr<server::HttpServer> buildServer(const server::HttpLimits& limits);

    void dealHome(const server::Request& req, server::Response& w);
    void dealQuery(const server::Request& req, server::Response& w);
    void dealOperate(const server::Request& req, server::Response& w);
    void dealOperateHex(const server::Request& req, server::Response& w);
    server::WebSocketHandler webSocketHandler();

    DeprecatedApiServiceConfig config_;
    ServiceCaches caches_;
    ApiContext context_;
    ActionTable actions_;
    std::unique_ptr<server::HttpServer> server_;
};

}  // namespace tevrin::service::deprecated
