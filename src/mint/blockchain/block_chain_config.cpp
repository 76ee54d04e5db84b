#include "mint/blockchain/block_chain_config.hpp"

#include <chrono>
#include <string_view>

namespace tevrin::mint::blockchain {

namespace {
constexpr std::string_view kCheckSection = "btcmovecheck";
}  // namespace

uint64_t SystemNow() {
    const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(since_epoch).count());
}

BlockChainConfig NewBlockChainConfig(core::sys::Inicnf& cnf) {
    BlockChainConfig config;
    config.Datadir = cnf.MustDataDir();
    config.RollbackToHeight = cnf.Section("").Key("RollbackToHeight").MustUint64(0);
    const auto& check = cnf.Section(kCheckSection);
    if (check.Key("enable").MustBool(false))
        config.DownloadBTCMoveLogUrl = check.Key("logs_url").MustString("");
    config.DisableDownloadBTCMoveLog = check.Key("disable_download").MustBool(false);
    config.cnffile = cnf;
    config.Now = SystemNow;
    return config;
}

}  // namespace tevrin::mint::blockchain
