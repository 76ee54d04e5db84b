// MinerPoolConfig: the mining pool's settings from section `minerpool` (its store folder, worker port,
// connection limit, fee and the reward account that receives block rewards and pays the workers).
// Built once by start-up on its thread (NewMinerPoolConfig); read-only afterwards, from any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/account/account.hpp"
#include "core/sys/config.hpp"

namespace tevrin::miner::minerpool {

inline constexpr std::string_view kPoolSection = "minerpool";
inline constexpr std::string_view kDefaultPoolDataFolder = "tevrin_minerpool_data";  // beside "v7"
inline constexpr int64_t kDefaultPoolListenPort = 3339;
inline constexpr uint64_t kDefaultPoolConnectMax = 200;       // worker connections
inline constexpr double kDefaultFeePercentage = 0.2;          // fraction of each block reward
inline constexpr int64_t kDelayedConfirmRewardHeight = 24;    // blocks before a reward is confirmed
inline constexpr int64_t kDoTransferRewardPeriodHeight = 11;  // blocks between payment rounds
inline constexpr size_t kPrivateKeyHexLength = 64;            // characters of a 32-byte key

struct MinerPoolConfig {
    std::string Datadir;  // absolute
    int64_t TcpListenPort = kDefaultPoolListenPort;
    uint64_t TcpConnectMaxSize = kDefaultPoolConnectMax;
    double FeePercentage = kDefaultFeePercentage;  // 0 <= f < 1
    core::account::Account RewardAccount;
    int64_t DelayedConfirmRewardHeight = kDelayedConfirmRewardHeight;
    int64_t DoTransferRewardPeriodHeight = kDoTransferRewardPeriodHeight;
};

// Reads `data_dir` (default: "tevrin_minerpool_data" beside the node's versioned data folder),
// `listen_port`, `max_connect`, `fee_percentage` and `rewards_password`. A fee outside [0, 1), an empty
// password or a private key that no account can be made from is a configuration error: its text is
// printed and the process ends (status 1). Neither the password nor the key is ever printed.
MinerPoolConfig NewMinerPoolConfig(core::sys::Inicnf& cnf);

// The reward account a `rewards_password` names: 64 hexadecimal characters are the private key, any
// other text a pass phrase. Fails with the account functions' error for a key they refuse.
[[nodiscard]] core::sys::Result<core::account::Account> RewardAccountFromPassword(std::string_view password);

}  // namespace tevrin::miner::minerpool
