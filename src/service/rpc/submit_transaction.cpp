// Handler "transaction" of "/submit": a serialised transaction from the request body into the pool.
#include <string_view>

#include "core/transactions/dispatch.hpp"
#include "service/rpc/params.hpp"
#include "service/rpc/response.hpp"
#include "service/rpc/rpc_service.hpp"

namespace tevrin::service::rpc {

void RpcService::submitTransaction(const RpcRequest& r, server::Response& w) {
    core::sys::Bytes decoded;
    core::sys::ByteView body = r.body;
    if (CheckParamBool(r.form, "hexbody", false)) {
        core::sys::Result<core::sys::Bytes> bytes =
            DecodeHexText(std::string_view(reinterpret_cast<const char*>(body.data()), body.size()));
        if (!bytes.ok()) return ResponseError(w, bytes.error());
        decoded = std::move(bytes).value();
        body = decoded;
    }
    // Bytes after the transaction are ignored.
    auto parsed = core::transactions::ParseTransaction(body, 0);
    if (!parsed.ok()) return ResponseError(w, parsed.error());
    if (core::sys::Error err = txpool_->AddTx(parsed->first); err) return ResponseError(w, err);
    ResponseData(w, nlohmann::json{{"status", "success"}});
}

}  // namespace tevrin::service::rpc
