// Handler "accounts" of "/create": new random key pairs, none of them stored.
#include <cstdint>

#include "core/account/account.hpp"
#include "core/sys/bytes.hpp"
#include "service/rpc/params.hpp"
#include "service/rpc/response.hpp"
#include "service/rpc/rpc_service.hpp"

namespace tevrin::service::rpc {

namespace {

constexpr int64_t kMaxAccounts = 200;  // key pairs per request

}  // namespace

void RpcService::createAccounts(const RpcRequest& r, server::Response& w) {
    // Compared as signed, so numbers of 2^63 and more count as below 1.
    int64_t n = static_cast<int64_t>(CheckParamUint64(r.form, "number", 1));
    if (n < 1) n = 1;
    if (n > kMaxAccounts) n = kMaxAccounts;
    nlohmann::json list = nlohmann::json::array();
    for (int64_t i = 0; i < n; ++i) {
        const core::account::Account acc = core::account::CreateNewRandomAccount();
        list.push_back({{"address", acc.AddressReadable},
                        {"prikey", acc.PrivateKey.ToHex()},
                        {"pubkey", acc.PublicKey.ToHex()}});
    }
    // The reply carries private keys: no cache may keep it.
    w.SetHeader("Cache-Control", "no-store");
    ResponseData(w, nlohmann::json{{"list", std::move(list)}});
}

}  // namespace tevrin::service::rpc
