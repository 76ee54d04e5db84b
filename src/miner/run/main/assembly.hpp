// The components start-up builds and the steps that build, wire and start them, in the order of the
// start-up function (steps 8 to 16; steps 1 to 7 are in start.cpp). Every step gives the error that ends
// start-up; components started before it keep running. Called once, on the process's first thread.
#pragma once

#include <memory>

#include "core/sys/config.hpp"
#include "core/sys/error.hpp"
#include "miner/console/miner_console.hpp"
#include "miner/diamondminer/diamond_miner.hpp"
#include "miner/localcpu/full_node_pow_wrap.hpp"
#include "miner/memtxpool/mem_tx_pool.hpp"
#include "miner/miner/miner.hpp"
#include "miner/minerpool/miner_pool.hpp"
#include "miner/minerserver/miner_server.hpp"
#include "node/backend/backend.hpp"
#include "service/deprecated/deprecated_api_service.hpp"
#include "service/rpc/rpc_service.hpp"

namespace tevrin::miner::run {

// The five component switches of the configuration.
struct Switches {
    bool miner = false;
    bool minerserver = false;
    bool minerpool = false;
    bool service = false;
    bool diamondminer = false;
};

// Everything start-up built. Owned by main for the life of the process, which ends without closing them.
struct RunningNode {
    std::unique_ptr<node::backend::Backend> backend;
    std::unique_ptr<memtxpool::MemTxPool> txpool;
    std::shared_ptr<core::interfaces::PowServer> powserver;
    std::unique_ptr<miner::Miner> miner;
    // The chosen back end by its own type when it is the worker server or the mining pool; shared with
    // `powserver`, which keeps it alive as long as the miner may call it.
    std::shared_ptr<minerserver::MinerServer> minerserver;
    std::shared_ptr<minerpool::MinerPool> minerpool;
    std::unique_ptr<console::MinerConsole> minerconsole;  // reads `minerpool`
    std::unique_ptr<diamondminer::DiamondMiner> diamondminer;
    std::unique_ptr<service::rpc::RpcService> rpc;
    std::unique_ptr<service::deprecated::DeprecatedApiService> deprecated;
};

inline constexpr std::chrono::seconds kSingleInstanceDialTimeout{1};
inline constexpr uint64_t kTxPoolMaxSize = 52428800;  // bytes

// 8. Refuses to run when something already listens on the peer-to-peer port of 127.0.0.1.
[[nodiscard]] core::sys::Error CheckSingleInstance(core::sys::Inicnf& cnf);
// 9. The backend, with its network and engine.
[[nodiscard]] core::sys::Error BuildBackend(const core::sys::Inicnf& cnf, RunningNode& node);
// 10. The transaction pool, wired to the engine and the backend, and started.
[[nodiscard]] core::sys::Error BuildTxPool(RunningNode& node);
// 11. The engine (with a configured rollback), the backend loop and the network.
[[nodiscard]] core::sys::Error StartBackend(RunningNode& node);
// 12. The block miner and its proof-of-work back end, when `miner` is on.
[[nodiscard]] core::sys::Error StartMiner(core::sys::Inicnf& cnf, const Switches& on, RunningNode& node);
// 13. Without a miner the pool drops invalid transactions by itself.
void CleanPoolWithoutMiner(const Switches& on, RunningNode& node);

}  // namespace tevrin::miner::run
