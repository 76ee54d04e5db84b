// Step 12 of start-up: the block miner with its proof-of-work back end. Only the local processor back
// end is built in this version; the worker server and the mining pool are reported as missing.
#include "miner/miner/miner_config.hpp"
#include "miner/run/main/assembly.hpp"

namespace tevrin::miner::run {

using core::sys::Error;

Error StartMiner(const core::sys::Inicnf& cnf, const Switches& on, RunningNode& node) {
    if (!on.miner) return Error();
    auto miner = std::make_unique<miner::Miner>(miner::NewMinerConfig(cnf));
    if (on.minerserver) {
        return Error(
            "miner_server.Start() Error: the worker server is not built in this version of the node");
    }
    if (on.minerpool) {
        return Error("miner_pool.Start() Error: the mining pool is not built in this version of the node");
    }
    node.powserver = localcpu::NewFullNodePowWrap(localcpu::FullNodePowWrapConfig{cnf});
    miner->SetPowServer(node.powserver.get());
    core::interfaces::BlockChain& chain = node.backend->BlockChain();
    miner->SetBlockChain(&chain);
    chain.SubscribeValidatedBlockOnInsert(miner->NewBlockOnInsertCh());
    miner->SetTxPool(node.txpool.get());
    node.miner = std::move(miner);
    if (Error err = node.miner->Start()) return Error::Format("minernode.Start() Error: %s", err.text());
    if (Error err = node.miner->StartMining())
        return Error::Format("minernode.StartMining() Error: %s", err.text());
    return Error();
}

}  // namespace tevrin::miner::run
