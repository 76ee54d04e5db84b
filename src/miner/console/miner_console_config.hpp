// MinerConsoleConfig: the port of the mining pool's web console, from section `minerpool`.
// Built once by start-up on its thread (NewMinerConsoleConfig); read-only afterwards.
#pragma once

#include <cstdint>

#include "core/sys/config.hpp"

namespace tevrin::miner::console {

inline constexpr int64_t kDefaultConsoleHttpPort = 3340;

struct MinerConsoleConfig {
    int64_t HttpListenPort = kDefaultConsoleHttpPort;
};

// Reads `console_http_port` of section `minerpool`; a value that is not an integer gives the default.
MinerConsoleConfig NewMinerConsoleConfig(const core::sys::Inicnf& cnf);

}  // namespace tevrin::miner::console
