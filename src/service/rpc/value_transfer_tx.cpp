// Handler "value_transfer_tx" of "/create": builds and signs an ordinary transaction with one transfer
// of coins, satoshi or diamonds and returns it unsubmitted.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "core/account/address.hpp"
#include "core/actions/diamond_actions.hpp"
#include "core/actions/transfer_actions.hpp"
#include "core/fields/diamond_list.hpp"
#include "core/sys/clock.hpp"
#include "core/transactions/transaction_2_simple.hpp"
#include "service/rpc/params.hpp"
#include "service/rpc/response.hpp"
#include "service/rpc/rpc_service.hpp"

namespace tevrin::service::rpc {

namespace {

using core::account::Account;
using core::interfaces::KeyMap;
using core::sys::Error;
using core::transactions::Transaction_2_Simple;

// createValueTransferTx dereferences the returned optional without testing it, so a request
// without a main key has to come back as an error, which carries the first of these texts.
constexpr PrivateKeyTexts kMainKeyTexts{"param main_prikey must give", "param main_prikey length error",
                                        "param main_prikey format error"};
// The owner's key is optional, and its two messages name the main key.
constexpr PrivateKeyTexts kOwnerKeyTexts{"", "param main_prikey length error",
                                         "param main_prikey format error"};

// Shared by the three action builders. First yields empty text for an absent key, so a missing and
// an empty to_address give the same error.
[[nodiscard]] core::sys::Result<core::fields::Bytes21> ReadToAddress(const RpcRequest& r) {
    const std::string_view text = r.form.First("to_address");
    if (text.empty()) return Error("param to_address must give");
    return core::account::CheckReadableAddress(text);
}

// The amount is read with the same unitmei flag as the fee, so one request can't mix the two
// notations. The key map and the main account stay unnamed because this builder needs no further
// signer; they are there to give the three builders one signature.
[[nodiscard]] Error appendActionSimpleTransferTevrin(const RpcRequest& r, bool unitmei, KeyMap&,
                                                     const Account&, Transaction_2_Simple& tx) {
    const std::string_view amount_text = r.form.First("amount");
    if (amount_text.empty()) return Error("param amount must give");
    core::sys::Result<core::fields::Amount> amount = ReadAmountText(amount_text, unitmei);
    if (!amount.ok()) return Error("param amount format error");
    TEVRIN_ASSIGN_OR_RETURN(const core::fields::Bytes21 to, ReadToAddress(r));
    // Sign and size are left to the rule, which applies when the transaction is submitted.
    auto action = std::make_unique<core::actions::Action_1_SimpleToTransfer>();
    action->ToAddress = to;
    action->Amount = *amount;
    return tx.AppendAction(std::move(action));
}

// The amount is a whole number here and unitmei has no effect on it. A missing amount falls back
// to 0, which is refused just like an explicit 0.
[[nodiscard]] Error appendActionSimpleTransferSatoshi(const RpcRequest& r, bool, KeyMap&, const Account&,
                                                      Transaction_2_Simple& tx) {
    const uint64_t satoshi = CheckParamUint64(r.form, "amount", 0);
    if (satoshi == 0) return Error("param amount error");
    TEVRIN_ASSIGN_OR_RETURN(const core::fields::Bytes21 to, ReadToAddress(r));
    auto action = std::make_unique<core::actions::Action_8_SimpleSatoshiTransfer>();
    action->ToAddress = to;
    action->Amount = satoshi;
    return tx.AppendAction(std::move(action));
}

// Picks one of two actions by the number of diamonds and of signing keys. It may add the owner's
// key to the caller's map, so it has to run before FillNeedSigns.
[[nodiscard]] Error appendActionTransferDiamond(const RpcRequest& r, bool, KeyMap& keys, const Account& main,
                                                Transaction_2_Simple& tx) {
    const std::string_view names = TrimSpace(r.form.First("diamonds"));
    if (names.empty()) return Error("param diamonds must give");
    core::fields::DiamondListMaxLen200 list;
    TEVRIN_TRY(list.ParseTVRDlistBySplitCommaFromString(names));
    TEVRIN_ASSIGN_OR_RETURN(const std::optional<Account> owner_key,
                            ReadPrivateKeyParam(r.form, "diamond_owner_prikey", kOwnerKeyTexts));
    // Binds to one of two accounts without copying; owner_key must therefore stay in scope as long
    // as owner is used.
    const Account& owner = owner_key ? *owner_key : main;
    // An owner key for the main address overwrites the existing entry, so the map still holds one
    // key and the test below treats the request as if no owner had been named.
    if (owner_key) keys[owner.Address] = owner.PrivateKey;
    TEVRIN_ASSIGN_OR_RETURN(const core::fields::Bytes21 to, ReadToAddress(r));
    // The short action has no sender field filled in, so it fits only when the main account is the
    // sole signer. One diamond without an owner key takes this branch; one diamond with another
    // owner's key makes two keys and goes below, as do three diamonds with the main key alone.
    if (list.Diamonds.size() == 1 && keys.size() == 1) {
        auto action = std::make_unique<core::actions::Action_5_DiamondTransfer>();
        action->Diamond = list.Diamonds.front();
        action->ToAddress = to;
        return tx.AppendAction(std::move(action));
    }
    // Several diamonds, or another owner: the owner signs too, with the key the map now holds.
    auto action = std::make_unique<core::actions::Action_6_OutfeeQuantityDiamondTransfer>();
    // Without an owner key this is the main address.
    action->FromAddress = owner.Address;
    action->ToAddress = to;
    action->DiamondList = std::move(list);
    return tx.AppendAction(std::move(action));
}

}  // namespace

// Checks run in the order key, fee, timestamp, transfer kind, and the first failure is the one
// reported. Each failure returns before ResponseData, so a reply carries either an error or the
// complete signed transaction.
void RpcService::createValueTransferTx(const RpcRequest& r, server::Response& w) {
    const bool unitmei = CheckParamBool(r.form, "unitmei", false);
    core::sys::Result<std::optional<Account>> main_key =
        ReadPrivateKeyParam(r.form, "main_prikey", kMainKeyTexts);
    if (!main_key.ok()) return ResponseError(w, main_key.error());
    // The outer dereference opens the Result, the inner one the optional. The reference points
    // into main_key, which has to live until signing is done.
    const Account& main = **main_key;

    const std::string_view fee_text = r.form.First("fee");
    if (fee_text.empty()) return ResponseErrorString(w, "param fee must give");
    core::sys::Result<core::fields::Amount> fee = ReadAmountText(fee_text, unitmei);
    if (!fee.ok()) return ResponseErrorString(w, "param fee format error");

    const uint64_t now = static_cast<uint64_t>(core::sys::UnixNow());
    // 0 stands for "not given" and is replaced by the current time. With now at 1000, a timestamp
    // of 1000 is accepted and 1001 is refused.
    uint64_t timestamp = CheckParamUint64(r.form, "timestamp", 0);
    if (timestamp == 0) {
        timestamp = now;
    } else if (timestamp > now) {
        return ResponseErrorString(w, "param timestamp cant not over now");
    }

    // Starts with the main key alone; the diamond builder reads the size of this map to choose its
    // action, so nothing else may be added before it runs.
    KeyMap keys{{main.Address, main.PrivateKey}};
    core::sys::Result<std::shared_ptr<Transaction_2_Simple>> created =
        core::transactions::NewEmptyTransaction_2_Simple(main.Address.View(), timestamp);
    if (!created.ok()) return ResponseErrorString(w, "create tx error: " + created.error().text());
    Transaction_2_Simple& tx = **created;
    tx.Timestamp = timestamp;
    tx.SetFee(*fee);

    const std::string_view kind = r.form.First("transfer_kind");
    Error appended;
    if (kind == "tevrin") {
        appended = appendActionSimpleTransferTevrin(r, unitmei, keys, main, tx);
    } else if (kind == "satoshi") {
        appended = appendActionSimpleTransferSatoshi(r, unitmei, keys, main, tx);
    } else if (kind == "diamond") {
        appended = appendActionTransferDiamond(r, unitmei, keys, main, tx);
    } else {
        // A request without transfer_kind ends here too, with nothing between the angle brackets.
        return ResponseErrorString(w, core::sys::Sprintf("not find transfer_kind <%s>", kind));
    }
    if (appended) return ResponseError(w, appended);
    // Signing follows the last change to the transaction: timestamp, fee and action are in place,
    // and the map holds the diamond owner's key if one was given.
    if (Error signed_err = tx.FillNeedSigns(keys, {}); signed_err) return ResponseError(w, signed_err);

    core::sys::Result<core::sys::Bytes> body = tx.Serialize();
    if (!body.ok()) return ResponseError(w, body.error());
    // The timestamp is the one actually used, which tells a caller who left it out what was
    // chosen.
    ResponseData(w, nlohmann::json{{"hash", tx.HashFresh().ToHex()},
                                   {"hash_with_fee", tx.HashWithFeeFresh().ToHex()},
                                   {"body", core::sys::ToHex(*body)},
                                   {"timestamp", timestamp}});
}

}  // namespace tevrin::service::rpc
