// The per-block logs of the older interface for explorers: the value transfers of one block, and its
// operations on channels, lock-ups, bitcoin moves and lendings, one text row each.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/actions/btcmove_action.hpp"
#include "core/actions/channel_actions.hpp"
#include "core/actions/diamond_actions.hpp"
#include "core/actions/lending_actions.hpp"
#include "core/actions/lockbls_actions.hpp"
#include "core/actions/transfer_actions.hpp"
#include "core/sys/sprintf.hpp"
#include "core/transactions/transaction_0_coinbase.hpp"
#include "service/deprecated/block_queries.hpp"
#include "service/deprecated/ledger_queries_support.hpp"
#include "service/server/block_cache.hpp"

namespace tevrin::service::deprecated {

namespace {

namespace act = core::actions;
using core::interfaces::Action;
using core::interfaces::Transaction;

// Fills an address column that has nothing to show, so that a row keeps its number of columns.
constexpr std::string_view kNoAddress = "-";
// Used for display only: 10 borrow periods show as 5.0%.
constexpr double kInterestPerPeriod = 0.5;  // percent per borrow period
// Turns a lending's portions into bitcoin for display: 150 portions show as 1.50 BTC. As a double
// it also keeps the division from dropping the fraction.
constexpr double kPortionsPerBitcoin = 100.0;

std::string Addr(const core::fields::Bytes21& address) { return address.ToReadable(); }

// Adds the rows of one action; `include_btc_tvrd` admits satoshi and diamond transfers.
using RowWriter = std::function<void(const Action&, const Transaction&, bool include_btc_tvrd,
                                     std::vector<std::string>& rows)>;

// The block's rows as "jsondata", or the reply of a bad height or an unreadable block.
ResultMap BlockLog(const ApiContext& ctx, const Params& params, const RowWriter& write) {
    // Both public logs run through here and differ only in the row writer, so these checks and
    // their error replies hold for both.
    const std::string* text = FindParam(params, "block_height");
    if (text == nullptr) return {{"err", "param block_height must."}};
    const std::optional<uint64_t> height = core::sys::ParseDecimal<uint64_t>(*text);
    if (!height) return {{"err", "param block_height format error."}};
    auto state = CurrentState(ctx);
    if (!state.ok()) return {{"err", state.error().text()}};
    // Read before the block is loaded, so that a height above the tip gets the not-found reply
    // with "ret" and not the general read error. With the tip at 100, heights 1 to 100 are
    // accepted; 0 is refused like 101.
    auto tip = (*state)->ReadLastestBlockHeadAndMeta();
    if (!tip.ok()) return {{"err", tip.error().text()}};
    if (*height == 0 || *height > (*tip)->GetHeight())
        return {{"err", "block height not find."}, {"ret", "1"}};
    auto block = server::LoadBlockWithCache(**state, *height);
    // The load's own error text is replaced by one fixed message.
    if (!block.ok()) return {{"err", "read block data error."}};

    const bool include_btc_tvrd = HasParam(params, "include_btc_tvrd");
    std::vector<std::string> rows;
    for (const core::interfaces::TransactionPtr& trs : (*block)->GetTransactions()) {
        // Coinbase transactions are left out, so block rewards appear in neither log.
        if (trs->Type() == core::transactions::Transaction_0_Coinbase::kType) continue;
        for (const core::interfaces::ActionPtr& action : trs->GetActions()) {
            // Rows follow the order of the transactions in the block and of the actions within
            // each. A writer may add nothing for an action it does not handle.
            write(*action, *trs, include_btc_tvrd, rows);
        }
    }
    // A block without matching actions is still a success and gives an empty "datas" list.
    return {{"jsondata", JsonObjectText()
                             .Number("timestamp", (*block)->GetTimestamp())
                             .Raw("datas", JsonTextArray(rows))
                             .Finish()}};
}

// Writes "from|to|quantity" for the transfer types it knows. The tests form one chain, so an
// action gives at most one row, and an action matching no test gives none.
void TransferRow(const Action& action, const Transaction& trs, bool include_btc_tvrd,
                 std::vector<std::string>& rows) {
    auto row = [&rows](const std::string& from, const std::string& to, const std::string& quantity) {
        rows.push_back(from + "|" + to + "|" + quantity);
    };
    // Stands in for the side that a row does not take from the action: the sender where only
    // ToAddress is used, the receiver for Action_13_FromTransfer.
    const std::string main = Addr(trs.GetAddress());
    if (auto* a = ActionAs<act::Action_1_SimpleToTransfer>(action)) {
        row(main, Addr(a->ToAddress), a->Amount.ToFinString());
    } else if (auto* a = ActionAs<act::Action_13_FromTransfer>(action)) {
        row(Addr(a->FromAddress), main, a->Amount.ToFinString());
    } else if (auto* a = ActionAs<act::Action_14_FromToTransfer>(action)) {
        row(Addr(a->FromAddress), Addr(a->ToAddress), a->Amount.ToFinString());
    } else if (!include_btc_tvrd) {
        // Splits the chain: the types above are logged in any case, those below only with the
        // flag. A new transfer type has to be placed on the right side of this test.
        return;
    } else if (auto* a = ActionAs<act::Action_8_SimpleSatoshiTransfer>(action)) {
        // The unit suffix sets satoshi rows apart from the rows above, whose quantity is the bare
        // ToFinString text.
        row(main, Addr(a->ToAddress), std::to_string(a->Amount.value) + " SAT");
    } else if (auto* a = ActionAs<act::Action_11_FromToSatoshiTransfer>(action)) {
        row(Addr(a->FromAddress), Addr(a->ToAddress), std::to_string(a->Amount.value) + " SAT");
    } else if (auto* a = ActionAs<act::Action_5_DiamondTransfer>(action)) {
        // A constant quantity, as this row stands for a single diamond; the list transfer below
        // counts its entries, so three diamonds give "3 TVRD".
        row(main, Addr(a->ToAddress), "1 TVRD");
    } else if (auto* a = ActionAs<act::Action_6_OutfeeQuantityDiamondTransfer>(action)) {
        row(Addr(a->FromAddress), Addr(a->ToAddress),
            core::sys::Sprintf("%d TVRD", a->DiamondList.Diamonds.size()));
    }
}

// Writes one row for each channel, lock-up, bitcoin move or lending action. The flag is unnamed
// because no row here depends on it, but the parameter must stay to fit RowWriter.
void OperationRow(const Action& action, const Transaction& trs, bool, std::vector<std::string>& rows) {
    auto row = [&rows, &action](std::string_view label, const std::string& id, const std::string& first,
                                std::string_view second, const std::string& description) {
        // Six columns: kind, label, ID, two addresses and a description. The kind comes from the
        // action itself and tells apart types that share a label, such as the two forms of
        // "channel close".
        rows.push_back(
            core::sys::Sprintf("%d|%s|%s|%s|%s|%s", action.Kind(), label, id, first, second, description));
    };
    const std::string main = Addr(trs.GetAddress());
    if (auto* a = ActionAs<act::Action_2_OpenPaymentChannel>(action)) {
        row("channel open", a->ChannelId.ToHex(), Addr(a->LeftAddress), Addr(a->RightAddress),
            a->LeftAmount.ToFinString() + "," + a->RightAmount.ToFinString());
    } else if (auto* a = ActionAs<act::Action_3_ClosePaymentChannel>(action)) {
        // Names only the transaction's address and leaves the description empty, so the row ends
        // with a separator.
        row("channel close", a->ChannelId.ToHex(), main, kNoAddress, "");
    } else if (auto* a = ActionAs<act::Action_12_ClosePaymentChannelBySetupAmount>(action)) {
        row("channel close", a->ChannelId.ToHex(), Addr(a->LeftAddress), Addr(a->RightAddress),
            a->LeftAmount.ToFinString() + "," + a->RightAmount.ToFinString());
    } else if (auto* a = ActionAs<act::Action_7_SatoshiGenesis>(action)) {
        // The ID column is computed from the transfer number by the lock-up ID function, not
        // copied from an ID field of the action.
        row("bitcoin move", act::GainLockblsIdByBtcMove(a->TransferNo.value).ToHex(), Addr(a->OriginAddress),
            kNoAddress,
            core::sys::Sprintf("move: %d BTC, reward: ㄜ%d:248", a->BitcoinQuantity.value,
                               a->AdditionalTotalTvrAmount.value));
    } else if (auto* a = ActionAs<act::Action_9_LockblsCreate>(action)) {
        row("lockbls open", a->LockblsId.ToHex(), Addr(a->PaymentAddress), Addr(a->MasterAddress),
            core::sys::Sprintf("lock: %s, release: %s, step: %d", a->TotalStockAmount.ToFinString(),
                               a->LinearReleaseAmount.ToFinString(), a->LinearBlockNumber.value));
    } else if (auto* a = ActionAs<act::Action_15_DiamondsSystemLendingCreate>(action)) {
        // The format prints one decimal and a literal percent sign: 3 borrow periods give
        // "interest: 1.5%".
        row("diamond syslend open", a->LendingID.ToHex(), main, kNoAddress,
            core::sys::Sprintf("mortgage: %d TVRD, loan: %s, interest: %.1f%%",
                               a->MortgageDiamondList.Diamonds.size(), a->LoanTotalAmount.ToFinString(),
                               kInterestPerPeriod * a->BorrowPeriod.value));
    } else if (auto* a = ActionAs<act::Action_16_DiamondsSystemLendingRansom>(action)) {
        row("diamond syslend close", a->LendingID.ToHex(), main, kNoAddress,
            core::sys::Sprintf("redeem: %s", a->RansomAmount.ToFinString()));
    } else if (auto* a = ActionAs<act::Action_17_BitcoinsSystemLendingCreate>(action)) {
        // The interest here is an amount taken from the action, unlike the percentage computed for
        // diamond lendings.
        row("bitcoin syslend open", a->LendingID.ToHex(), main, kNoAddress,
            core::sys::Sprintf("mortgage:%.2f BTC, loan: %s, interest: %s",
                               a->MortgageBitcoinPortion.value / kPortionsPerBitcoin,
                               a->LoanTotalAmount.ToFinString(), a->PreBurningInterestAmount.ToFinString()));
    } else if (auto* a = ActionAs<act::Action_18_BitcoinsSystemLendingRansom>(action)) {
        row("bitcoin syslend close", a->LendingID.ToHex(), main, kNoAddress,
            core::sys::Sprintf("redeem: %s", a->RansomAmount.ToFinString()));
    } else if (auto* a = ActionAs<act::Action_19_UsersLendingCreate>(action)) {
        // Built in pieces because either kind of collateral may be absent. Each piece ends with a
        // comma and a space, as the loan text follows in every case: 5000 satoshi and 3 diamonds
        // give "collateral: 5000 SAT, 3 TVRD, loan: ...".
        std::string collateral = "collateral: ";
        // The flag decides whether the bitcoin part counts; the satoshi amount is not read without
        // it.
        if (a->MortgageBitcoin.NotEmpty.value) {
            collateral += core::sys::Sprintf("%d SAT, ", a->MortgageBitcoin.GetRealSatoshi());
        }
        if (!a->MortgageDiamondList.Diamonds.empty()) {
            collateral += core::sys::Sprintf("%d TVRD, ", a->MortgageDiamondList.Diamonds.size());
        }
        collateral += core::sys::Sprintf("loan: %s, repay: %s", a->LoanTotalAmount.ToFinString(),
                                         a->AgreedRedemptionAmount.ToFinString());
        row("user lending open", a->LendingID.ToHex(), Addr(a->MortgagorAddress), Addr(a->LenderAddress),
            collateral);
    } else if (auto* a = ActionAs<act::Action_20_UsersLendingRansom>(action)) {
        // A ransom without an amount is shown as "clear", so no row reads as a redemption of
        // nothing.
        row("user lending close", a->LendingID.ToHex(), main, kNoAddress,
            a->RansomAmount.IsEmpty() ? std::string("clear")
                                      : core::sys::Sprintf("redeem: %s", a->RansomAmount.ToFinString()));
    }
}

}  // namespace

// Of the two logs, only this one changes its rows with the include_btc_tvrd parameter.
ResultMap getAllTransferLogByBlockHeight(const ApiContext& ctx, const Params& params) {
    return BlockLog(ctx, params, TransferRow);
}

// Accepts the same parameters as the transfer log, but include_btc_tvrd has no effect on its rows.
ResultMap getAllOperateActionLogByBlockHeight(const ApiContext& ctx, const Params& params) {
    return BlockLog(ctx, params, OperationRow);
}

}  // namespace tevrin::service::deprecated
