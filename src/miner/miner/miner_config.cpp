#include "miner/miner/miner_config.hpp"

#include "core/account/address.hpp"
#include "core/sys/output.hpp"

namespace tevrin::miner::miner {

MinerConfig NewMinerConfig(const core::sys::Inicnf& cnf) {
    const core::sys::IniSection& section = cnf.Section("miner");
    MinerConfig config;
    const core::sys::IniKey rewards = section.Key("rewards");
    core::sys::Result<core::fields::Bytes21> address =
        core::account::CheckReadableAddress(rewards.MustString(kDefaultRewards));
    if (!address.ok()) core::sys::ExitOnConfigError(address.error().text() + " (" + rewards.Describe() + ")");
    config.Rewards = *address;
    config.CoinbaseMessage = section.Key("message").MustString("");
    return config;
}

}  // namespace tevrin::miner::miner
