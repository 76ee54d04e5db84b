// MinerConfig: the block miner's reward address and coinbase message, from section `miner`. Built once by
// start-up on its thread; read-only afterwards.
#pragma once

#include <string>
#include <string_view>

#include "core/fields/bytes_n.hpp"
#include "core/sys/config.hpp"

namespace tevrin::miner::miner {

// The reward address when `rewards` is not given: the public address of the genesis coinbase.
inline constexpr std::string_view kDefaultRewards = "1LMApsRhVRiDrta7wswDXqyLeLcvHk4nuw";

struct MinerConfig {
    core::fields::Bytes21 Rewards;
    std::string CoinbaseMessage;
};

// Reads `rewards` (Base58Check, default kDefaultRewards) and `message` (default empty). An address that
// does not read is a configuration error: its text is printed and the process ends (status 1).
MinerConfig NewMinerConfig(const core::sys::Inicnf& cnf);

}  // namespace tevrin::miner::miner
