// The configuration of the newer HTTP JSON interface, read from the section "service" of the loaded
// configuration. Built by start-up on its thread; a plain value afterwards.
#pragma once

#include <cstdint>

#include "core/sys/config.hpp"

namespace tevrin::service::rpc {

struct RpcConfig {
    int64_t HttpListenPort = 0;  // 0 or less: the interface is not started
};

// `rpc_listen_port` as an integer; a missing key or a value that is not an integer gives 0.
RpcConfig NewRpcConfig(const core::sys::Inicnf& cnf);

}  // namespace tevrin::service::rpc
