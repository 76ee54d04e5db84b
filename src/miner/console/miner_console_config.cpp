#include "miner/console/miner_console_config.hpp"

namespace tevrin::miner::console {

MinerConsoleConfig NewMinerConsoleConfig(const core::sys::Inicnf& cnf) {
    MinerConsoleConfig config;
    config.HttpListenPort =
        cnf.Section("minerpool").Key("console_http_port").MustPort(kDefaultConsoleHttpPort);
    return config;
}

}  // namespace tevrin::miner::console
