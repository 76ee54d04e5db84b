// Creation actions of the older interface for light wallets: accounts from a password or at random,
// a signed coin transfer handed back unsubmitted, a diamond transfer whose fee another account pays
// (signed and pooled), and a pooled transaction's fee raised. The signing secrets arrive as parameters,
// serve the one request and are never stored, printed or logged. A password account's key is the
// SHA-256 of the password: as weak as the password, by design of the interface.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/account/account.hpp"
#include "core/account/address.hpp"
#include "core/actions/diamond_actions.hpp"
#include "core/actions/transfer_actions.hpp"
#include "core/fields/diamond_list.hpp"
#include "core/sys/clock.hpp"
#include "core/sys/sprintf.hpp"
#include "core/transactions/transaction_2_simple.hpp"
#include "service/deprecated/actions.hpp"
#include "service/deprecated/ledger_queries_support.hpp"

namespace tevrin::service::deprecated {

namespace {

using core::account::Account;
using core::sys::Result;

constexpr size_t kPrivateKeyHexLength = 64;  // characters
constexpr uint8_t kDiamondFeeUnit = 244;  // ㄜ1:244, a ten-thousandth of a coin, per diamond and once more
// The largest timestamp the transaction's field holds.
constexpr int64_t kMaxTimestamp =
    (int64_t{1} << (8 * decltype(core::transactions::SignedTransaction::Timestamp)::kSize)) - 1;  // seconds

// The failure reply of the handlers below: a map with the single key "err".
ResultMap Err(std::string text) { return {{"err", std::move(text)}}; }

ResultMap AccountFields(const Account& account) {
    return {{"address", account.AddressReadable},
            {"public_key", account.PublicKey.ToHex()},
            {"private_key", account.PrivateKey.ToHex()}};
}

// Accepts both letter cases. An empty text passes, so a caller has to check the length itself, as
// AccountFromSecret does.
bool IsHexText(std::string_view text) {
    for (char c : text) {
        const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (!hex) return false;
    }
    return true;
}

// 64 hexadecimal digits are a private key; any other text is a password.
Result<Account> AccountFromSecret(std::string_view secret) {
    // Both tests must hold. A text of 64 characters with one "g" in it is a password, and so are
    // 63 hexadecimal digits; 64 hexadecimal digits are taken as a key and never tried as a
    // password.
    if (secret.size() == kPrivateKeyHexLength && IsHexText(secret)) {
        core::sys::Bytes key;
        if (!core::sys::FromHex(secret, key)) return core::sys::Error("Privite Key Error");
        // The cause of a refused key is dropped; the caller sees the same text as for a failed hex
        // conversion.
        auto account = core::account::GetAccountByPriviteKey(key);
        if (!account.ok()) return core::sys::Error("Privite Key Error");
        return std::move(account).value();
    }
    return core::account::CreateAccountByPassword(secret);
}

// The account of a secret parameter; "param <name> must" when it is absent.
Result<Account> readPasswordOrPriviteKeyParamBeAccount(const Params& params, std::string_view name) {
    const std::string* secret = FindParam(params, name);
    if (secret == nullptr) return core::sys::Error::Format("param %s must", name);
    return AccountFromSecret(*secret);
}

// Maps each address to its private key for FillNeedSigns. Keys are copied, so the pointers need to
// be valid only during the call. An account given twice leaves one entry, which lets the fee payer
// and the diamond owner be the same account.
core::interfaces::KeyMap KeysOf(std::initializer_list<const Account*> accounts) {
    core::interfaces::KeyMap keys;
    for (const Account* a : accounts) keys[a->Address] = a->PrivateKey;
    return keys;
}

// Takes the text as a password whatever its form, without going through AccountFromSecret.
// Sixty-four hexadecimal digits are hashed here, while "createtx" reads the same text as a private
// key and so arrives at another account.
ResultMap newAccountByPassword(const ApiContext&, const Params& params) {
    const std::string* password = FindParam(params, "password");
    if (password == nullptr) return Err("password must");
    return AccountFields(core::account::CreateAccountByPassword(*password));
}

ResultMap newAccount(const ApiContext&, const Params&) {
    return AccountFields(core::account::CreateNewRandomAccount());
}

ResultMap transferSimple(const ApiContext&, const Params& params) {
    const std::string* secret = FindParam(params, "password");
    if (secret == nullptr) return Err("password must");
    auto account = AccountFromSecret(*secret);
    if (!account.ok()) return Err(account.error().text());
    const std::string_view from = ParamOrEmpty(params, "from");
    if (account->AddressReadable != from) return Err("Privite Key error with address " + std::string(from));
    auto to = core::account::CheckReadableAddress(ParamOrEmpty(params, "to"));
    if (!to.ok()) return Err(to.error().text());
    auto amount = core::fields::NewAmountFromFinString(ParamOrEmpty(params, "amount"));
    if (!amount.ok()) return Err(amount.error().text());
    auto fee = core::fields::NewAmountFromFinString(ParamOrEmpty(params, "fee"));
    if (!fee.ok()) return Err(fee.error().text());

    uint64_t timestamp = static_cast<uint64_t>(core::sys::UnixNow());
    if (const std::string* given = FindParam(params, "timestamp")) {
        const std::optional<int64_t> seconds = core::sys::ParseDecimalWithPlus<int64_t>(*given);
        if (!seconds) return Err("timestamp error");
        // Written as given, a value the field cannot hold would be cut to other bits.
        if (*seconds < 0 || *seconds > kMaxTimestamp)
            return Err(core::sys::Sprintf("timestamp %d out of range 0 to %d", *seconds, kMaxTimestamp));
        timestamp = static_cast<uint64_t>(*seconds);
    }
    auto created = core::transactions::NewEmptyTransaction_2_Simple(account->Address.View(), timestamp);
    if (!created.ok()) return Err(created.error().text());
    core::transactions::Transaction_2_Simple& tx = **created;
    tx.SetFee(*fee);
    auto transfer = std::make_unique<core::actions::Action_1_SimpleToTransfer>();
    transfer->ToAddress = *to;
    transfer->Amount = *amount;
    if (core::sys::Error err = tx.AppendAction(std::move(transfer)); err) return Err(err.text());
    if (core::sys::Error err = tx.FillNeedSigns(KeysOf({&*account}), {}); err) return Err(err.text());
    auto body = tx.Serialize();
    if (!body.ok()) return Err(body.error().text());
    return {{"txhash", tx.HashFresh().ToHex()}, {"txbody", core::sys::ToHex(*body)}};
}

// Two accounts take part: the payer's address becomes the transaction's own address and bears the
// fee, while the owner's address goes into the action as the sender of the diamonds. Both keys are
// needed for signing.
ResultMap transferDiamondMultiple(const ApiContext& ctx, const Params& params) {
    auto payer = readPasswordOrPriviteKeyParamBeAccount(params, "fee_password");
    if (!payer.ok()) return Err(payer.error().text());
    auto owner = readPasswordOrPriviteKeyParamBeAccount(params, "diamond_password");
    if (!owner.ok()) return Err(owner.error().text());
    auto to = core::account::CheckReadableAddress(ParamOrEmpty(params, "to_address"));
    if (!to.ok()) return Err(to.error().text());
    const std::string* names = FindParam(params, "diamonds");
    if (names == nullptr) return Err("param diamonds must");
    core::fields::DiamondListMaxLen200 list;
    if (core::sys::Error err = list.ParseTVRDlistBySplitCommaFromString(*names); err) return Err(err.text());

    auto created = core::transactions::NewEmptyTransaction_2_Simple(
        payer->Address.View(), static_cast<uint64_t>(core::sys::UnixNow()));
    if (!created.ok()) return Err(created.error().text());
    core::transactions::Transaction_2_Simple& tx = **created;
    // Read before the list is moved into the action below; the fee loop still needs the count
    // afterwards.
    const size_t count = list.Diamonds.size();
    auto transfer = std::make_unique<core::actions::Action_6_OutfeeQuantityDiamondTransfer>();
    transfer->FromAddress = owner->Address;
    transfer->ToAddress = *to;
    transfer->DiamondList = std::move(list);
    if (core::sys::Error err = tx.AppendAction(std::move(transfer)); err) return Err(err.text());

    const core::fields::Amount step = *core::fields::NewAmountByBigIntWithUnit(1, kDiamondFeeUnit);
    // Starts at one step, and the loop adds one more per diamond. Three diamonds give 1 + 3 = 4
    // steps, four ten-thousandths of a coin; one diamond gives 2 steps.
    core::fields::Amount fee = step;
    for (size_t i = 0; i < count; ++i) {
        // Add can fail, and the request then ends with nothing signed or pooled.
        auto sum = fee.Add(step);
        if (!sum.ok()) return Err(sum.error().text());
        fee = std::move(sum).value();
    }
    tx.SetFee(fee);
    // The fee is in place by now, and both signatures are made in this one call.
    if (core::sys::Error err = tx.FillNeedSigns(KeysOf({&*payer, &*owner}), {}); err) return Err(err.text());
    // The pool is looked at last, so a wrong parameter is reported ahead of a missing pool.
    if (ctx.txpool == nullptr) return Err("api.txpool not be set.");
    if (core::sys::Error err = ctx.txpool->AddTx(*created); err) return Err(err.text());
    return {{"status", "ok"}};
}

// Finds the pooled transaction by hash, checks that the secret belongs to its address, then sets
// the fee on a copy, signs it again and hands it to the pool.
ResultMap quoteFee(const ApiContext& ctx, const Params& params) {
    const std::string* hash_text = FindParam(params, "txhash");
    if (hash_text == nullptr) return Err("Param txhash must.");
    const std::optional<core::sys::Bytes> hash = ParseHexOfSize(*hash_text, core::fields::Bytes32::kSize);
    if (!hash) return Err("Transaction hash error.");
    // A missing pool and an unknown hash both give null and the same message. Past the next check
    // `pooled` is set, which proves that ctx.txpool is too; the AddTx call at the end relies on
    // this.
    core::interfaces::TransactionPtr pooled =
        ctx.txpool ? ctx.txpool->CheckTxExistByHash(core::fields::Bytes32(core::sys::ByteView(*hash)))
                   : nullptr;
    if (!pooled) return Err("Not find transaction in txpool.");
    const std::string* fee_text = FindParam(params, "fee");
    if (fee_text == nullptr) return Err("Param fee must.");
    auto fee = core::fields::NewAmountFromFinString(*fee_text);
    if (!fee.ok()) return Err("Param fee format error.");
    const std::string* secret = FindParam(params, "password");
    if (secret == nullptr) return Err("param password must.");
    auto account = AccountFromSecret(*secret);
    if (!account.ok()) return Err(account.error().text());
    // Only the account at the transaction's own address, the one that pays the fee, may change it.
    // The key of another signer, such as the diamond owner in a "transferdiamonds" transaction, is
    // refused.
    if (account->Address != pooled->GetAddress()) return Err("Tx fee address password error.");

    // The new fee goes on a copy, so a refused raise leaves the pooled transaction as it was.
    core::interfaces::TransactionPtr raised = pooled->Copy();
    if (!raised) return Err("the pooled transaction cannot be copied.");
    raised->SetFee(*fee);
    // The changed fee calls for signing again, and the key map holds just the fee payer's key.
    if (core::sys::Error err = raised->FillNeedSigns(KeysOf({&*account}), {}); err) return Err(err.text());
    // The old and new fees are not compared here; whether the new one is acceptable is left to
    // AddTx, whose error is passed on.
    if (core::sys::Error err = ctx.txpool->AddTx(raised); err) return Err(err.text());
    return {{"status", "ok"}};
}

}  // namespace

// The keys are the action names that requests give. They are part of the interface and differ from
// the function names, so renaming a function must leave them alone.
void AddCreationActions(ActionTable& table) {
    table["transferdiamonds"] = transferDiamondMultiple;
    table["passwd"] = newAccountByPassword;
    table["newacc"] = newAccount;
    table["createtx"] = transferSimple;
    table["quotefee"] = quoteFee;
}

}  // namespace tevrin::service::deprecated
