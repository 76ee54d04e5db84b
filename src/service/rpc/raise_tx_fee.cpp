// Handler "raise_tx_fee" of "/operate": a pooled transaction re-signed with a new fee by its main
// address and handed to the pool again. The pooled transaction itself is never changed: the new fee goes
// on a copy, so a raise that the pool refuses leaves the pooled transaction exactly as it was.
#include <string_view>

#include "core/fields/bytes_n.hpp"
#include "core/sys/sprintf.hpp"
#include "service/rpc/params.hpp"
#include "service/rpc/response.hpp"
#include "service/rpc/rpc_service.hpp"

namespace tevrin::service::rpc {

namespace {

constexpr PrivateKeyTexts kFeeKeyTexts{"param fee_prikey must give", "param fee_prikey length error",
                                       "param fee_prikey format error"};

}  // namespace

void RpcService::raiseTxFee(const RpcRequest& r, server::Response& w) {
    const bool unitmei = CheckParamBool(r.form, "unitmei", false);
    auto key = ReadPrivateKeyParam(r.form, "fee_prikey", kFeeKeyTexts);
    if (!key.ok()) return ResponseError(w, key.error());
    const core::account::Account& acc = **key;

    const std::string_view fee_text = r.form.First("fee");
    if (fee_text.empty()) return ResponseErrorString(w, "param fee must give");
    core::sys::Result<core::fields::Amount> fee = ReadAmountText(fee_text, unitmei);
    if (!fee.ok()) return ResponseErrorString(w, "param fee format error");

    const core::sys::Bytes hash = CheckParamHex(r.form, "txhash", {});
    if (hash.size() != core::fields::Bytes32::kSize) return ResponseErrorString(w, "param 'txhash' error");

    core::interfaces::TransactionPtr pooled = txpool_->CheckTxExistByHash(core::fields::Bytes32(hash));
    if (!pooled) return ResponseErrorString(w, "Not find transaction in txpool.");
    if (pooled->GetAddress() != acc.Address) {
        return ResponseErrorString(
            w, core::sys::Sprintf("Tx fee address password error: need %s but got %s",
                                  pooled->GetAddress().ToReadable(), acc.AddressReadable));
    }

    core::interfaces::TransactionPtr raised = pooled->Copy();
    if (!raised) return ResponseErrorString(w, "the pooled transaction cannot be copied.");
    raised->SetFee(*fee);
    // Other signers signed the hash without the fee, which the new fee leaves as it was.
    if (core::sys::Error err = raised->FillNeedSigns({{acc.Address, acc.PrivateKey}}, {}); err) {
        return ResponseError(w, err);
    }
    if (core::sys::Error err = txpool_->AddTx(raised); err) return ResponseError(w, err);
    ResponseData(w, nlohmann::json{{"status", "success"}});
}

}  // namespace tevrin::service::rpc
