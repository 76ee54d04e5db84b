#include "service/rpc/rpc_config.hpp"

namespace tevrin::service::rpc {

RpcConfig NewRpcConfig(const core::sys::Inicnf& cnf) {
    RpcConfig config;
    config.HttpListenPort = cnf.Section("service").Key("rpc_listen_port").MustPort(0);
    return config;
}

}  // namespace tevrin::service::rpc
