#include "miner/run/main/start.hpp"

#include <ctime>
#include <optional>
#include <string>

#include "core/sys/config.hpp"
#include "core/sys/output.hpp"
#include "core/sys/settings.hpp"
#include "miner/diamondminer/diamond_miner_config.hpp"
#include "miner/run/main/assembly.hpp"
#include "mint/blockchain/database_version.hpp"
#include "node/handler/handshake_status_data.hpp"
#include "service/deprecated/deprecated_api_config.hpp"
#include "service/rpc/rpc_config.hpp"

namespace tevrin::miner::run {

using core::sys::Error;

namespace {

// The root keys for development and tests; written here, before any component exists.
void DebugTestConfigSetHandle(const core::sys::Inicnf& cnf) {
    const core::sys::IniSection& root = cnf.Section("");
    auto& settings = core::sys::GlobalSettings();
    settings.development = root.Key("TestDebugLocalDevelopmentMark").MustBool(false);
    // Zero stands for "not set": a missing key or a 0 leaves the setting as it was, while a value
    // of 10 makes retarget_interval 10. The block time below follows the same rule.
    if (uint64_t blocks = root.Key("AdjustTargetDifficultyNumberOfBlocks").MustUint64(0); blocks != 0)
        settings.retarget_interval = blocks;
    if (uint64_t seconds = root.Key("EachBlockRequiredTargetTime").MustUint64(0); seconds != 0)
        settings.target_block_time = seconds;
}

// tm_mon counts months from 0, hence the + 1: 5 March at 09:07:02 gives "03/05 09:07:02".
std::string LocalTimeText() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return fmt::format("{:02d}/{:02d} {:02d}:{:02d}:{:02d}", local.tm_mon + 1, local.tm_mday, local.tm_hour,
                       local.tm_min, local.tm_sec);
}

// 14. The two HTTP interfaces, when `service` is on, each only when its port is above 0.
Error StartServices(const core::sys::Inicnf& cnf, const Switches& on, RunningNode& node) {
    if (!on.service) return Error();
    service::deprecated::DeprecatedApiServiceConfig deprecated_config =
        service::deprecated::NewDeprecatedApiServiceConfig(cnf);
    // The port is read before the config is moved into the service. A port of 0 or below leaves
    // the service unbuilt and its node pointer null, without an error.
    if (deprecated_config.HttpListenPort > 0) {
        node.deprecated = std::make_unique<service::deprecated::DeprecatedApiService>(
            std::move(deprecated_config), node.backend.get(), &node.backend->BlockChain(), node.txpool.get());
        if (Error err = node.deprecated->Start(); err)
            return Error::Format("deprecatedApi.Start() Error: %s", err.text());
    }
    // Reached only when the interface above has started or has no port, so a failure there also
    // keeps this one from starting.
    const service::rpc::RpcConfig rpc_config = service::rpc::NewRpcConfig(cnf);
    if (rpc_config.HttpListenPort > 0) {
        node.rpc =
            std::make_unique<service::rpc::RpcService>(rpc_config, node.backend.get(), node.txpool.get());
        if (Error err = node.rpc->Start(); err)
            return Error::Format("rpcService.Start() Error: %s", err.text());
    }
    return Error();
}

// 15. The diamond miner, when `diamondminer` is on. It subscribes only now, so it may miss diamonds
// inserted while the node started; its first run reads the latest diamond from the state.
Error StartDiamondMiner(const core::sys::Inicnf& cnf, const Switches& on, RunningNode& node) {
    if (!on.diamondminer) return Error();
    auto miner = std::make_unique<diamondminer::DiamondMiner>(diamondminer::NewDiamondMinerConfig(cnf));
    core::interfaces::BlockChain& chain = node.backend->BlockChain();
    miner->SetTxPool(node.txpool.get());
    miner->SetBlockChain(&chain);
    chain.SubscribeDiamondOnCreate(miner->NewDiamondBeFoundCh());
    // The chain already has this miner's channel, so the node takes ownership before Start and a
    // failed Start does not destroy the miner.
    node.diamondminer = std::move(miner);
    if (Error err = node.diamondminer->Start())
        return Error::Format("diamondMiner.Start() Error: %s", err.text());
    return Error();
}

}  // namespace

// The two calls print a single line, since the first text ends without a newline.
void PrintAllVersion() {
    core::sys::Printf("[Version] Tevrin node software: %d.%d.%d(%s), ", 0, 1, 7, "20211117.2");
    core::sys::Printf(
        "p2p compatible: block version[%d], transaction type [%d], action kind [%d], repair num [%d]\n",
        node::handler::kCompatibleBlockVersion, node::handler::kCompatibleTransactionType,
        node::handler::kCompatibleActionKind, node::handler::kCompatibleRepairNum);
}

Error Start(const CommandLine& command_line, RunningNode& node) {
    const std::string path = ConfigFilePath(command_line);
    if (std::optional<std::string> missing = MissingConfigFileError(command_line, path))
        core::sys::ExitOnConfigError(*missing);
    if (!path.empty())
        core::sys::PrintLine("[Config] Load ini config file: \"" + path + "\" at time:" + LocalTimeText());

    core::sys::Result<core::sys::Inicnf> loaded = core::sys::LoadInicnf(path);
    if (!loaded.ok()) {
        core::sys::PrintLine(loaded.error().text());
        return loaded.error();
    }
    core::sys::Inicnf& cnf = *loaded;

    TEVRIN_TRY(mint::blockchain::CheckAndUpdateBlockchainDatabaseVersion(cnf));
    DebugTestConfigSetHandle(cnf);

    Switches on;
    on.miner = cnf.Section("miner").Key("enable").MustBool(false);
    on.minerserver = cnf.Section("minerserver").Key("enable").MustBool(false);
    on.minerpool = cnf.Section("minerpool").Key("enable").MustBool(false);
    on.service = cnf.Section("service").Key("enable").MustBool(false);
    on.diamondminer = cnf.Section("diamondminer").Key("enable").MustBool(false);
    if ((on.minerserver || on.minerpool) && !on.miner)
        return Error("[Error Exit] [Config] open [minerserver] or [minerpool] must open [miner] first.");
    if (on.diamondminer && on.miner)
        return Error(
            "[Error Exit] [Config] Both [diamondminer] and [miner] cannot be turned on at the same time.");

    // The node's core, then the optional components; the backend and the pool subscribe to each
    // other's feeds before the engine and the network start.
    TEVRIN_TRY(CheckSingleInstance(cnf));
    TEVRIN_TRY(BuildBackend(cnf, node));
    TEVRIN_TRY(BuildTxPool(node));
    TEVRIN_TRY(StartBackend(node));
    TEVRIN_TRY(StartMiner(cnf, on, node));
    CleanPoolWithoutMiner(on, node);
    TEVRIN_TRY(StartServices(cnf, on, node));
    TEVRIN_TRY(StartDiamondMiner(cnf, on, node));
    return Error();
}

}  // namespace tevrin::miner::run
