// The configuration of the chain state: its folder, the bitcoin-move check settings and the rebuild
// mark, and the block it reports as the latest while nothing is stored. Built by the block chain engine
// from the loaded INI file (or by tests); read by the layers it configures.
#pragma once

#include <string>

#include "core/interfaces/block.hpp"
#include "core/sys/config.hpp"

namespace tevrin::chain::chainstatev2 {

struct ChainStateConfig {
    std::string Datadir;                      // the data folder joined with "chainstate"
    bool BTCMoveCheckEnable = false;          // [btcmovecheck] enable
    std::string BTCMoveCheckLogsURL;          // [btcmovecheck] logs_url
    bool DatabaseVersionRebuildMode = false;  // set by the engine while it replays stored blocks
    // Reported as the latest block while nothing is stored: the genesis block.
    core::interfaces::BlockPtr Genesis;
};

// Datadir from the data folder, the check settings from section "btcmovecheck", the given genesis block.
ChainStateConfig NewChainStateConfig(core::sys::Inicnf& cnf, core::interfaces::BlockPtr genesis);

}  // namespace tevrin::chain::chainstatev2
