#include "service/deprecated/deprecated_api_config.hpp"

namespace tevrin::service::deprecated {

DeprecatedApiServiceConfig NewDeprecatedApiServiceConfig(const core::sys::Inicnf& cnf) {
    DeprecatedApiServiceConfig config;
    config.HttpListenPort = cnf.Section("service").Key("deprecated_http_port").MustPort(0);
    return config;
}

}  // namespace tevrin::service::deprecated
