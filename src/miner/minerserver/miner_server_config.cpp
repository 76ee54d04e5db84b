#include "miner/minerserver/miner_server_config.hpp"

namespace tevrin::miner::minerserver {

MinerServerConfig NewMinerConfig(const core::sys::Inicnf& cnf) {
    const core::sys::IniSection& section = cnf.Section("minerserver");
    MinerServerConfig config;
    config.TcpListenPort = section.Key("listen_port").MustPort(kDefaultTcpListenPort);
    config.MaxWorkerConnect = section.Key("max_connect").MustInt(kDefaultMaxWorkerConnect);
    return config;
}

}  // namespace tevrin::miner::minerserver
