// Steps 8 to 11 and 13 of start-up: the single-instance test, the backend, the transaction pool, the
// backend's start, and the pool's own clean-up when no miner runs.
#include "core/sys/net/conn.hpp"
#include "miner/run/main/assembly.hpp"
#include "node/p2pv2/p2p_config.hpp"

namespace tevrin::miner::run {

using core::sys::Error;

Error CheckSingleInstance(core::sys::Inicnf& cnf) {
    // Also makes the node ID file on a first start; the backend builds its own configuration.
    const node::p2pv2::P2PConfig config = node::p2pv2::NewP2PConfig(cnf);
    const int64_t port = config.TCPListenPort;
    if (port <= 0 || port > 65535) return Error();
    const auto addr = core::sys::net::TcpAddr::FromIPv4({127, 0, 0, 1}, static_cast<uint16_t>(port));
    auto conn = core::sys::net::Conn::Dial(addr, kSingleInstanceDialTimeout);
    if (!conn.ok()) return Error();
    (*conn)->Shutdown();
    return Error::Format(
        "Tevrin P2P listen port %d already be occupied, is the node instance already started?", port);
}

Error BuildBackend(const core::sys::Inicnf& cnf, RunningNode& node) {
    node::backend::BackendConfig config;
    config.cnffile = cnf;
    auto backend = node::backend::NewBackend(std::move(config));
    if (!backend.ok()) return Error::Format("backend.NewBackend Error: %s", backend.error().text());
    node.backend = std::move(backend).value();
    return Error();
}

Error BuildTxPool(RunningNode& node) {
    memtxpool::MemTxPoolConfig config;
    config.maxcount = 0;
    config.maxsize = kTxPoolMaxSize;
    config.automaticallyCleanInvalidTransactions = false;
    config.isBanEventSubscribe = false;
    node.txpool = std::make_unique<memtxpool::MemTxPool>(std::move(config));
    node.txpool->SetBlockChain(&node.backend->BlockChain());
    node.txpool->Start();
    node.backend->SetTxPool(node.txpool.get());
    node.txpool->SubscribeOnAddTxSuccess(node.backend->AddTxToPoolSuccessCh());
    return Error();
}

Error StartBackend(RunningNode& node) {
    if (Error err = node.backend->Start())
        return Error::Format("backend.NewBackend.Start() Error: %s", err.text());
    return Error();
}

void CleanPoolWithoutMiner(const Switches& on, RunningNode& node) {
    if (!on.miner) node.txpool->SetAutomaticallyCleanInvalidTransactions(true);
}

}  // namespace tevrin::miner::run
