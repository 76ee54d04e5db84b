// DiamondMinerConfig: the diamond miner's worker count, fee account and fee, reward address and the
// automatic-bid settings, from section `diamondminer`. Built once by start-up on its thread; read-only
// afterwards, from any of the miner's threads.
#pragma once

#include <string_view>
#include <vector>

#include "core/account/account.hpp"
#include "core/fields/amount.hpp"
#include "core/fields/bytes_n.hpp"
#include "core/genesis/network.hpp"
#include "core/sys/config.hpp"

namespace tevrin::miner::diamondminer {

// The diamond owner when `rewards` is not given: the public address of the genesis coinbase.
inline constexpr std::string_view kDefaultRewards = core::genesis::kGenesisCoinbaseAddress;
inline constexpr int64_t kDefaultSupervene = 1;  // worker threads
inline constexpr std::string_view kDefaultFeeAmount = "ㄜ4:244";
inline constexpr std::string_view kDefaultAutoBidMaxFee = "ㄜ10:250";
inline constexpr std::string_view kDefaultAutoBidMarginFee = "ㄜ1:246";
inline constexpr std::string_view kMinimalAutoBidMarginFee = "ㄜ1:244";
// Characters of a fee_password that is taken as a raw private key in hexadecimal.
inline constexpr size_t kPrivateKeyHexSize = 64;

struct DiamondMinerConfig {
    int64_t Supervene = kDefaultSupervene;  // worker threads per mining run
    core::fields::Amount FeeAmount;         // fee of each diamond-create transaction
    core::account::Account FeeAccount;      // signs and pays; its keys are never printed
    core::fields::Bytes21 Rewards;          // owner of the mined diamonds
    bool Continued = false;                 // keep mining after a find
    bool AutoBid = false;
    core::fields::Amount AutoBidMaxFee;                         // highest fee a bid may set
    core::fields::Amount AutoBidMarginFee;                      // added to the leading competitor's fee
    std::vector<core::fields::Bytes21> AutoBidIgnoreAddresses;  // competitors never bid against
};

// Reads the section. A value that cannot be used ends the process (status 1): most are printed on
// standard output; an empty `fee_password` is written as a time-stamped line on standard error.
DiamondMinerConfig NewDiamondMinerConfig(const core::sys::Inicnf& cnf);

}  // namespace tevrin::miner::diamondminer
