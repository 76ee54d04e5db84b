/*
 * Builds the engine's settings from the loaded INI file, and fills in the clock and the bounded
 * count of signature threads that the file does not supply.
 */
#include "mint/blockchain/block_chain_config.hpp"

#include <algorithm>
#include <string_view>
#include <thread>

#include "core/sys/clock.hpp"

namespace tevrin::mint::blockchain {

namespace {
constexpr std::string_view kCheckSection = "btcmovecheck";
}  // namespace

size_t DefaultSignatureCheckThreads() {
    const size_t hardware = std::thread::hardware_concurrency();
    // The standard library may report 0 when the count is unknown, so the lower bound matters: 0
    // becomes 1, 8 stays 8 and 64 becomes 16.
    return std::clamp<size_t>(hardware, 1, kMaxSignatureCheckThreads);
}

uint64_t SystemNow() { return static_cast<uint64_t>(core::sys::UnixNow()); }

BlockChainConfig NewBlockChainConfig(core::sys::Inicnf& cnf) {
    BlockChainConfig config;
    config.Datadir = cnf.MustDataDir();
    config.RollbackToHeight = cnf.Section("").Key("RollbackToHeight").MustUint64(0);
    const auto& check = cnf.Section(kCheckSection);
    // Without enable the download address stays empty, even when logs_url is set.
    if (check.Key("enable").MustBool(false))
        config.DownloadBTCMoveLogUrl = check.Key("logs_url").MustString("");
    config.DisableDownloadBTCMoveLog = check.Key("disable_download").MustBool(false);
    config.cnffile = cnf;
    config.Now = SystemNow;
    return config;
}

}  // namespace tevrin::mint::blockchain
