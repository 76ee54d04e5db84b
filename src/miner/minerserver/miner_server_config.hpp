// MinerServerConfig: the worker server's listen port and worker limit, from section `minerserver`.
// Built once by start-up on its thread; read-only afterwards.
#pragma once

#include <cstdint>

#include "core/sys/config.hpp"

namespace tevrin::miner::minerserver {

inline constexpr int64_t kDefaultTcpListenPort = 3351;
inline constexpr int64_t kDefaultMaxWorkerConnect = 200;  // connections beyond the first

struct MinerServerConfig {
    int64_t TcpListenPort = kDefaultTcpListenPort;
    // A new connection is refused while more than this many are held, so at most one more is served.
    int64_t MaxWorkerConnect = kDefaultMaxWorkerConnect;
};

// Reads `listen_port` and `max_connect`; a missing or unreadable value takes its default.
MinerServerConfig NewMinerConfig(const core::sys::Inicnf& cnf);

}  // namespace tevrin::miner::minerserver
