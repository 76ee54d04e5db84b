// The configuration of the older HTTP JSON interface, read from the section "service" of the loaded
// configuration. Built by start-up on its thread (tests build it directly); a plain value afterwards.
#pragma once

#include <cstdint>
#include <functional>

#include "core/sys/config.hpp"

namespace tevrin::service::deprecated {

struct DeprecatedApiServiceConfig {
    int64_t HttpListenPort = 0;  // 0 or less: the interface is not started
    // Unix seconds for the caches of the home page and the charts; empty: the system clock.
    std::function<int64_t()> Now;
};

// `deprecated_http_port` as an integer; a missing key or a value that is not an integer gives 0.
DeprecatedApiServiceConfig NewDeprecatedApiServiceConfig(const core::sys::Inicnf& cnf);

}  // namespace tevrin::service::deprecated
