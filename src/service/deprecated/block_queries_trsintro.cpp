// Transaction detail of the older interface ("trsintro"): one stored transaction with each of its
// actions decoded into the fields that explorers show.
#include <cstdint>
#include <string>
#include <vector>

#include "core/actions/btcmove_action.hpp"
#include "core/actions/channel_actions.hpp"
#include "core/actions/diamond_actions.hpp"
#include "core/actions/lockbls_actions.hpp"
#include "core/actions/transfer_actions.hpp"
#include "core/transactions/dispatch.hpp"
#include "service/deprecated/block_queries.hpp"
#include "service/deprecated/ledger_queries_support.hpp"

namespace tevrin::service::deprecated {

namespace {

namespace act = core::actions;

// Action_27 is shown with these fixed words in place of an address and a bill number read from the
// action. Its "bill_number" is therefore a text, while the branches of Action_22, 23 and 24 write
// a bare number under the same key; a reader of the reply must accept both.
constexpr std::string_view kAnyAddress = "any";
constexpr std::string_view kClosedBill = "closed";

// The action as {"k":kind, ...fields}: addresses, ids and amounts as texts, counts bare.
std::string ActionObject(const core::interfaces::Action& action, const core::interfaces::Transaction& trs) {
    // The kind is written before the chain of casts, so an action that matches no branch still
    // gives an object, holding "k" alone.
    JsonObjectText o;
    o.Number("k", action.Kind());
    // The transaction's own address, needed by the Action_5 branch, which shows it as the sender.
    const std::string main = trs.GetAddress().ToReadable();
    // ActionAs gives a null pointer when the action is of another type, so the chain tries one
    // type after another and the first match fills the fields. A new action type needs its own
    // branch here to show more than its kind.
    if (auto* a = ActionAs<act::Action_1_SimpleToTransfer>(action)) {
        o.Text("to", a->ToAddress.ToReadable()).Text("amount", a->Amount.ToFinString());
    } else if (auto* a = ActionAs<act::Action_2_OpenPaymentChannel>(action)) {
        // Both sides' addresses and deposits are shown on opening; the three closing branches that
        // follow give just the channel id.
        o.Text("channel_id", a->ChannelId.ToHex())
            .Text("left_addr", a->LeftAddress.ToReadable())
            .Text("left_amt", a->LeftAmount.ToFinString())
            .Text("right_addr", a->RightAddress.ToReadable())
            .Text("right_amt", a->RightAmount.ToFinString());
    } else if (auto* a = ActionAs<act::Action_3_ClosePaymentChannel>(action)) {
        o.Text("channel_id", a->ChannelId.ToHex());
    } else if (auto* a = ActionAs<act::Action_12_ClosePaymentChannelBySetupAmount>(action)) {
        o.Text("channel_id", a->ChannelId.ToHex());
    } else if (auto* a = ActionAs<act::Action_21_ClosePaymentChannelBySetupOnlyLeftAmount>(action)) {
        o.Text("channel_id", a->ChannelId.ToHex());
    } else if (auto* a = ActionAs<act::Action_4_DiamondCreate>(action)) {
        // The diamond's number is written as a text here, unlike the counts below, and its name is
        // the raw bytes of the field taken as characters.
        o.Text("number", std::to_string(a->Number.value))
            .Text("name", std::string(a->Diamond.bytes.begin(), a->Diamond.bytes.end()))
            .Text("address", a->Address.ToReadable());
    } else if (auto* a = ActionAs<act::Action_5_DiamondTransfer>(action)) {
        // A single diamond is given the same four fields as the list of Action_6, with a fixed
        // count of 1, so a reader can treat both alike.
        o.Number("count", 1)
            .Text("names", std::string(a->Diamond.bytes.begin(), a->Diamond.bytes.end()))
            .Text("from", main)
            .Text("to", a->ToAddress.ToReadable());
    } else if (auto* a = ActionAs<act::Action_6_OutfeeQuantityDiamondTransfer>(action)) {
        // The sender comes from the action and not from the transaction's address, because the
        // owner of the diamonds may differ from the account that pays the fee.
        o.Number("count", a->DiamondList.Diamonds.size())
            .Text("names", a->DiamondList.SerializeTVRDlistToCommaSplitString())
            .Text("from", a->FromAddress.ToReadable())
            .Text("to", a->ToAddress.ToReadable());
    } else if (auto* a = ActionAs<act::Action_7_SatoshiGenesis>(action)) {
        // "lockbls_id" is computed from the transfer number instead of being read from a field of
        // the action.
        o.Number("trs_no", a->TransferNo.value)
            .Number("btc_num", a->BitcoinQuantity.value)
            .Number("tvr_subsidy", a->AdditionalTotalTvrAmount.value)
            .Text("address", a->OriginAddress.ToReadable())
            .Text("lockbls_id", act::GainLockblsIdByBtcMove(a->TransferNo.value).ToHex());
    } else if (auto* a = ActionAs<act::Action_8_SimpleSatoshiTransfer>(action)) {
        // "amount" is a bare number in the three satoshi branches (Action_8, 11 and 28) but a text
        // from ToFinString in the coin and lockbls branches, so its JSON type depends on "k".
        o.Text("to", a->ToAddress.ToReadable()).Number("amount", a->Amount.value);
    } else if (auto* a = ActionAs<act::Action_9_LockblsCreate>(action)) {
        o.Text("lockbls_id", a->LockblsId.ToHex()).Text("amount", a->TotalStockAmount.ToFinString());
    } else if (auto* a = ActionAs<act::Action_10_LockblsRelease>(action)) {
        o.Text("lockbls_id", a->LockblsId.ToHex()).Text("amount", a->ReleaseAmount.ToFinString());
    } else if (auto* a = ActionAs<act::Action_11_FromToSatoshiTransfer>(action)) {
        o.Text("from", a->FromAddress.ToReadable())
            .Text("to", a->ToAddress.ToReadable())
            .Number("amount", a->Amount.value);
    } else if (auto* a = ActionAs<act::Action_13_FromTransfer>(action)) {
        o.Text("from", a->FromAddress.ToReadable()).Text("amount", a->Amount.ToFinString());
    } else if (auto* a = ActionAs<act::Action_14_FromToTransfer>(action)) {
        o.Text("from", a->FromAddress.ToReadable())
            .Text("to", a->ToAddress.ToReadable())
            .Text("amount", a->Amount.ToFinString());
    } else if (auto* a = ActionAs<act::Action_22_UnilateralClosePaymentChannelByNothing>(action)) {
        // No bill is read from this action; 0 keeps "bill_number" present and numeric, as in the
        // next two branches.
        o.Text("channel_id", a->ChannelId.ToHex())
            .Text("assert_address", a->AssertCloseAddress.ToReadable())
            .Number("bill_number", 0);
    } else if (auto* a = ActionAs<
                   act::Action_23_UnilateralCloseOrRespondChallengePaymentChannelByRealtimeReconciliation>(
                   action)) {
        // The channel id and bill number sit in the nested reconciliation, while the asserting
        // address is a field of the action itself.
        o.Text("channel_id", a->Reconciliation.ChannelId.ToHex())
            .Text("assert_address", a->AssertAddress.ToReadable())
            .Number("bill_number", a->Reconciliation.BillAutoNumber.value);
    } else if (auto* a = ActionAs<
                   act::Action_24_UnilateralCloseOrRespondChallengePaymentChannelByChannelChainTransferBody>(
                   action)) {
        // Same three fields as the branch above, here with the channel and bill taken from the
        // prove body.
        o.Text("channel_id", a->ChannelChainTransferTargetProveBody.ChannelId.ToHex())
            .Text("assert_address", a->AssertAddress.ToReadable())
            .Number("bill_number", a->ChannelChainTransferTargetProveBody.BillAutoNumber.value);
    } else if (auto* a = ActionAs<act::Action_27_ClosePaymentChannelByClaimDistribution>(action)) {
        o.Text("channel_id", a->ChannelId.ToHex())
            .Text("assert_address", kAnyAddress)
            .Text("bill_number", kClosedBill);
    } else if (auto* a = ActionAs<act::Action_28_FromSatoshiTransfer>(action)) {
        o.Text("from", a->FromAddress.ToReadable()).Number("amount", a->Amount.value);
    }
    return o.Finish();
}

}  // namespace

// Checks the parameter, reads the stored bytes, parses them and builds the reply, leaving at the
// first failure. The result holds exactly one key: "err" with a message, or "jsondata" with the
// whole object already written as JSON text.
ResultMap getTransactionIntro(const ApiContext& ctx, const Params& params) {
    const std::string* id = FindParam(params, "id");
    if (id == nullptr) return {{"err", "param id must."}};
    // A text that is not hexadecimal of exactly Bytes32::kSize bytes is refused here, before the
    // store is asked for.
    const std::optional<core::sys::Bytes> hash = ParseHexOfSize(*id, core::fields::Bytes32::kSize);
    if (!hash) return {{"err", "transaction hash error."}};
    auto store = CurrentBlockStore(ctx);
    if (!store.ok()) return {{"err", store.error().text()}};
    auto stored = (*store)->ReadTransactionBytesByHash(core::fields::Bytes32(core::sys::ByteView(*hash)));
    if (!stored.ok()) return {{"err", stored.error().text()}};
    // Both names refer into `stored`, which must stay alive to the end: `bytes` is used again for
    // "txbodyhex".
    const auto& [height, bytes] = *stored;
    // An unknown hash arrives as a successful read with empty bytes, not as an error, so it needs
    // its own check ahead of the parser.
    if (bytes.empty()) return {{"err", "transaction not fond."}};
    auto parsed = core::transactions::ParseTransaction(bytes, 0);
    if (!parsed.ok()) return {{"err", parsed.error().text()}};
    // A reference to the object that `parsed` holds; it is valid only as long as `parsed` is.
    const core::interfaces::Transaction& trs = *parsed->first;

    std::vector<std::string> actions;
    actions.reserve(trs.GetActions().size());
    for (const core::interfaces::ActionPtr& action : trs.GetActions())
        actions.push_back(ActionObject(*action, trs));
    // Raw inserts text that is already JSON, as the nested block object and the action array are;
    // passed through Text they would become quoted strings.
    JsonObjectText object;
    object
        .Raw("block",
             JsonObjectText().Number("height", height).Number("timestamp", trs.GetTimestamp()).Finish())
        .Number("type", trs.Type())
        .Text("address", trs.GetAddress().ToReadable())
        .Text("fee", trs.GetFee().ToFinString())
        .Text("feeminergot", trs.GetFeeOfMinerRealReceived().ToFinString())
        .Number("timestamp", trs.GetTimestamp())
        .Number("actioncount", trs.GetActions().size())
        .Raw("actions", JsonRawArray(actions));
    // The presence of the parameter decides, not its value. The hex is made from the bytes as they
    // were read from the store, not from a new serialization of the parsed transaction.
    if (HasParam(params, "txbodyhex")) object.Text("txbodyhex", core::sys::ToHex(bytes));
    return {{"jsondata", object.Finish()}};
}

}  // namespace tevrin::service::deprecated
