// Step 12 of start-up: the block miner with its one proof-of-work back end: the worker server, else the
// mining pool with its web console, else the local processor.
#include "core/sys/output.hpp"
#include "miner/console/miner_console_config.hpp"
#include "miner/console/miner_pool_view.hpp"
#include "miner/miner/miner_config.hpp"
#include "miner/minerpool/pool_config.hpp"
#include "miner/minerserver/miner_server_config.hpp"
#include "miner/run/main/assembly.hpp"

namespace tevrin::miner::run {

using core::sys::Error;

namespace {

// The pool pays its workers from its reward account, so the blocks it mines must pay that account.
constexpr std::string_view kRewardsMismatch =
    "[Config Error] miner rewards address must equal to miner pool rewards passward address.";
// The first %s takes the miner's reward address and the second the pool's, so the expected address
// is named before the one found.
constexpr std::string_view kRewardsMismatchZh =
    "[配置错误] 矿池自动发送奖励的地址的密码应该是地址 %s 而不是地址 %s 的密码。\n";

// Listens before the server is put in the node, so a failed listen drops the server and leaves
// both node pointers as they were. Workers may connect from here on, before the miner has
// published a block; they are registered without work and get it from the first Excavate.
Error StartMinerServer(const core::sys::Inicnf& cnf, RunningNode& node) {
    auto server = std::make_shared<minerserver::MinerServer>(minerserver::NewMinerConfig(cnf));
    if (Error err = server->startListen()) return Error::Format("miner_server.Start() Error: %s", err.text());
    node.minerserver = server;
    node.powserver = std::move(server);
    return Error();
}

// The pool, checked against the miner's reward address before anything of it starts, then its console.
Error StartMinerPool(core::sys::Inicnf& cnf, const core::fields::Bytes21& miner_rewards, RunningNode& node) {
    minerpool::MinerPoolConfig config = minerpool::NewMinerPoolConfig(cnf);
    auto built = minerpool::NewMinerPool(std::move(config));
    if (!built.ok()) return Error::Format("miner_pool.NewMinerPool Error: %s", built.error().text());
    std::shared_ptr<minerpool::MinerPool> pool = std::move(built).value();
    if (Error err = pool->SetBlockChain(&node.backend->BlockChain()))
        return Error::Format("miner_pool.SetBlockChain Error: %s", err.text());
    pool->SetTxPool(node.txpool.get());
    // Stored before the address check, so a mismatch or a failed start leaves the pool built and
    // owned by the node, although start-up ends.
    node.minerpool = pool;
    node.powserver = pool;

    const core::account::Account& reward_account = pool->Config().RewardAccount;
    if (miner_rewards != reward_account.Address) {
        // Both languages go to the output here, and the returned English text is printed once more
        // by main.
        core::sys::Print(kRewardsMismatch);
        core::sys::Printf(kRewardsMismatchZh, miner_rewards.ToReadable(), reward_account.AddressReadable);
        return Error(std::string(kRewardsMismatch));
    }
    if (Error err = pool->Start()) return Error::Format("miner_pool.Start() Error: %s", err.text());

    // The console's view gets a bare pointer to the pool, which stays valid because node.minerpool
    // owns the pool.
    node.minerconsole = std::make_unique<console::MinerConsole>(
        console::NewMinerConsoleConfig(cnf),
        std::make_shared<console::MinerPoolView<minerpool::MinerPool>>(pool.get()));
    if (Error err = node.minerconsole->Start())
        return Error::Format("miner_console.Start() Error: %s", err.text());
    return Error();
}

}  // namespace

Error StartMiner(core::sys::Inicnf& cnf, const Switches& on, RunningNode& node) {
    if (!on.miner) return Error();
    miner::MinerConfig miner_config = miner::NewMinerConfig(cnf);
    // Copied out before the config is moved into the miner, since the pool branch still needs the
    // address.
    const core::fields::Bytes21 rewards = miner_config.Rewards;
    auto miner = std::make_unique<miner::Miner>(std::move(miner_config));
    // Exactly one back end is chosen: with both switches on, the worker server wins and the pool
    // is not built.
    if (on.minerserver) {
        TEVRIN_TRY(StartMinerServer(cnf, node));
    } else if (on.minerpool) {
        TEVRIN_TRY(StartMinerPool(cnf, rewards, node));
    } else {
        node.powserver = localcpu::NewFullNodePowWrap(localcpu::FullNodePowWrapConfig{cnf});
    }
    // The miner gets a bare pointer; node.powserver holds the ownership and must keep it while the
    // miner runs.
    miner->SetPowServer(node.powserver.get());
    core::interfaces::BlockChain& chain = node.backend->BlockChain();
    miner->SetBlockChain(&chain);
    // The chain is handed the miner's channel only after the back-end steps that can fail, so an
    // early return above destroys the miner with no subscription left behind.
    chain.SubscribeValidatedBlockOnInsert(miner->NewBlockOnInsertCh());
    miner->SetTxPool(node.txpool.get());
    // Owned by the node before it starts: the chain now has its channel, so the miner must outlive
    // this function even when Start fails.
    node.miner = std::move(miner);
    if (Error err = node.miner->Start()) return Error::Format("minernode.Start() Error: %s", err.text());
    if (Error err = node.miner->StartMining())
        return Error::Format("minernode.StartMining() Error: %s", err.text());
    return Error();
}

}  // namespace tevrin::miner::run
