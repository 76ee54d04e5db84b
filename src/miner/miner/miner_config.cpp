/*
 * Turns section `miner` of the configuration into a MinerConfig, decoding the reward address at
 * start-up rather than when a block is built.
 */
#include "miner/miner/miner_config.hpp"

#include "core/account/address.hpp"
#include "core/sys/output.hpp"

namespace tevrin::miner::miner {

MinerConfig NewMinerConfig(const core::sys::Inicnf& cnf) {
    const core::sys::IniSection& section = cnf.Section("miner");
    MinerConfig config;
    const std::string rewards = section.Key("rewards").MustString(kDefaultRewards);
    core::sys::Result<core::fields::Bytes21> address = core::account::CheckReadableAddress(rewards);
    // Ends the process, so the dereference below is reached with a decoded address.
    if (!address.ok()) core::sys::ExitOnConfigError(address.error().text());
    config.Rewards = *address;
    config.CoinbaseMessage = section.Key("message").MustString("");
    return config;
}

}  // namespace tevrin::miner::miner
