/*
 * Turns the loaded INI file and a given genesis block into the chain state's settings, with the
 * check off and its URL empty as fallbacks.
 */
#include "chain/chainstatev2/chain_state_config.hpp"

#include <string_view>

#include "core/sys/path.hpp"

namespace tevrin::chain::chainstatev2 {

namespace {
constexpr std::string_view kStateFolder = "chainstate";
constexpr std::string_view kCheckSection = "btcmovecheck";
}  // namespace

ChainStateConfig NewChainStateConfig(core::sys::Inicnf& cnf, core::interfaces::BlockPtr genesis) {
    ChainStateConfig config;
    config.Datadir = core::sys::JoinPath(cnf.MustDataDir(), kStateFolder);
    const auto& section = cnf.Section(kCheckSection);
    config.BTCMoveCheckEnable = section.Key("enable").MustBool(false);
    config.BTCMoveCheckLogsURL = section.Key("logs_url").MustString("");
    config.Genesis = std::move(genesis);
    // DatabaseVersionRebuildMode is not read from the file and leaves here as false.
    return config;
}

}  // namespace tevrin::chain::chainstatev2
