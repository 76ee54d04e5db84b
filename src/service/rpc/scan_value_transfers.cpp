// Handler "scan_value_transfers" of "/query": one confirmed transaction, found by block height and
// position or by its hash, with the list of its actions that move value of the kinds the caller asks
// for (coins, satoshi, diamonds, lending pledges and repayments, channel openings), each tagged with its
// index in the transaction. Lending repayments show their lending's record as the state holds it now.
// Runs on the server's threads; reads through the block cache, the block store and the chain state.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/actions/btcmove_action.hpp"
#include "core/actions/diamond_actions.hpp"
#include "core/actions/lending_actions.hpp"
#include "core/actions/transfer_actions.hpp"
#include "core/interfaces/block_store.hpp"
#include "core/interfaces/transaction.hpp"
#include "core/stores/lendings.hpp"
#include "core/sys/output.hpp"
#include "core/sys/sprintf.hpp"
#include "core/transactions/dispatch.hpp"
#include "service/rpc/params.hpp"
#include "service/rpc/response.hpp"
#include "service/rpc/rpc_service.hpp"
#include "service/server/block_cache.hpp"

namespace tevrin::service::rpc {

namespace {

using core::sys::Error;
using core::sys::Result;
namespace actions = core::actions;


// Which value movements the caller asked for.
struct TransferGroups {
    // Set by the letter "h"; lists kinds 1, 13 and 14.
    bool coins = false;
    bool satoshi = false;
    bool diamonds = false;
    // Set by the letter "c" alone, as the default selection leaves it out.
    bool channel_openings = false;
    // The three lending flags have two uses: they decide which lending actions are listed, and
    // which side of each one, pledge or coins, is shown.
    bool diamond_lending = false;
    bool satoshi_lending = false;
    bool coin_lending = false;
};

// Each letter counts wherever it stands, in either case; no letters at all asks for everything but
// channel openings. A lending group needs "l" and the letter of what it moves.
TransferGroups SelectTransferGroups(std::string_view kind) {
    std::string lower(kind);
    for (char& c : lower) {
        // Only ASCII letters are folded, so the result does not depend on the locale.
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    TransferGroups g;
    // Only an empty text gets the default. A text with none of the known letters, such as "x",
    // selects nothing and leads to an empty list, not to an error.
    if (lower.empty()) {
        g.coins = g.satoshi = g.diamonds = true;
        g.diamond_lending = g.satoshi_lending = g.coin_lending = true;
        return g;
    }
    const auto has = [&lower](char letter) { return lower.find(letter) != std::string::npos; };
    g.coins = has('h');
    g.satoshi = has('s');
    g.diamonds = has('d');
    g.channel_openings = has('c');
    // The letters are not exclusive: "sl" selects satoshi transfers as well as satoshi lending,
    // while "l" alone selects nothing.
    const bool lending = has('l');
    g.diamond_lending = lending && g.diamonds;
    g.satoshi_lending = lending && g.satoshi;
    g.coin_lending = lending && g.coins;
    return g;
}

// Whether an action of `kind` is listed under the selected groups.
bool IsListed(uint16_t kind, const TransferGroups& g) {
    // A lending kind is listed as soon as one of its sides is asked for. With "hl", kinds 15 to 20
    // all qualify through their coin side, and DescribeAction then leaves out the pledges. Kinds
    // added here need a matching branch there.
    switch (kind) {
        case 1:
        case 13:
        case 14:
            return g.coins;
        case 7:
        case 8:
            return g.satoshi;
        case 4:
        case 5:
        case 6:
            return g.diamonds;
        case 2:
            return g.channel_openings;
        case 15:
        case 16:
            return g.diamond_lending || g.coin_lending;
        case 17:
        case 18:
            return g.satoshi_lending || g.coin_lending;
        case 19:
        case 20:
            return g.diamond_lending || g.satoshi_lending || g.coin_lending;
        // Other kinds are passed over silently, so a transaction that holds them can still be
        // scanned.
        default:
            return false;
    }
}

// The action as the type its kind names; actions are only ever built by kind, so anything else is a
// broken invariant.
template <typename T>
const T& As(const core::interfaces::Action& action) {
    // The pointer form of the cast gives null on a mismatch instead of throwing, which lets the
    // mismatch be reported through Fatal.
    const T* typed = dynamic_cast<const T*>(&action);
    if (typed == nullptr) core::sys::Fatal("action kind does not match its type");
    return *typed;
}

std::string NameText(const core::fields::Bytes6& name) {
    return std::string(name.bytes.begin(), name.bytes.end());
}

// Fills the members of one listed action. Fails when a repayment's lending record is missing or the
// state cannot be read.
Error DescribeAction(const core::interfaces::Action& action, const core::interfaces::Transaction& trs,
                     const TransferGroups& g, bool unitmei, core::interfaces::ChainStateOperation& state,
                     nlohmann::json& item) {
    const auto amount = [unitmei](const core::fields::Amount& a) { return a.ToMeiOrFinString(unitmei); };
    // Lending kinds 15 to 18 and the repayment of kind 20 show the transaction's main address as
    // the party that acts.
    const std::string main_address = trs.GetAddress().ToReadable();
    switch (action.Kind()) {
        case 1: {
            const auto& a = As<actions::Action_1_SimpleToTransfer>(action);
            item["to"] = a.ToAddress.ToReadable();
            item["tevrin"] = amount(a.Amount);
            break;
        }
        case 13: {
            const auto& a = As<actions::Action_13_FromTransfer>(action);
            item["from"] = a.FromAddress.ToReadable();
            item["tevrin"] = amount(a.Amount);
            break;
        }
        case 14: {
            const auto& a = As<actions::Action_14_FromToTransfer>(action);
            item["from"] = a.FromAddress.ToReadable();
            item["to"] = a.ToAddress.ToReadable();
            item["tevrin"] = amount(a.Amount);
            break;
        }
        case 7: {
            const auto& a = As<actions::Action_7_SatoshiGenesis>(action);
            item["btctrsno"] = a.TransferNo.value;
            item["owner"] = a.OriginAddress.ToReadable();
            // The quantity is widened before multiplying, because the product soon outgrows 32
            // bits: 43 bitcoins are 4,300,000,000 satoshi, above the limit of 4,294,967,295.
            item["satoshi"] = uint64_t{a.BitcoinQuantity.value} * actions::kSatoshiPerBitcoin;
            break;
        }
        case 8: {
            const auto& a = As<actions::Action_8_SimpleSatoshiTransfer>(action);
            item["to"] = a.ToAddress.ToReadable();
            item["satoshi"] = a.Amount.value;
            break;
        }
        case 4: {
            const auto& a = As<actions::Action_4_DiamondCreate>(action);
            item["number"] = a.Number.value;
            item["miner"] = a.Address.ToReadable();
            item["diamond"] = NameText(a.Diamond);
            break;
        }
        case 5: {
            const auto& a = As<actions::Action_5_DiamondTransfer>(action);
            item["to"] = a.ToAddress.ToReadable();
            // A single name, but under the same key as the comma-separated list of kind 6, so a
            // caller can read both transfers alike.
            item["diamonds"] = NameText(a.Diamond);
            break;
        }
        case 6: {
            const auto& a = As<actions::Action_6_OutfeeQuantityDiamondTransfer>(action);
            item["from"] = a.FromAddress.ToReadable();
            item["to"] = a.ToAddress.ToReadable();
            item["diamonds"] = a.DiamondList.SerializeTVRDlistToCommaSplitString();
            break;
        }
        case 2:
            break;  // the index alone
        case 15: {
            const auto& a = As<actions::Action_15_DiamondsSystemLendingCreate>(action);
            item["mortgagor"] = main_address;
            // Each side appears only when its own group was asked for. With "hl" the item has the
            // coin amount and no diamonds; with "dl" it is the other way round.
            if (g.diamond_lending)
                item["diamonds"] = a.MortgageDiamondList.SerializeTVRDlistToCommaSplitString();
            if (g.coin_lending) item["tevrin"] = amount(a.LoanTotalAmount);
            break;
        }
        case 16: {
            const auto& a = As<actions::Action_16_DiamondsSystemLendingRansom>(action);
            // A failed read returns from this function with its error. On success the value may
            // still be empty, which is why the record is tested separately.
            TEVRIN_ASSIGN_OR_RETURN(const std::optional<core::stores::DiamondSystemLending> lending,
                                    state.DiamondSystemLending(a.LendingID));
            if (!lending) return Error::Format("Diamond system lending <%s> not find.", a.LendingID.ToHex());
            item["redeemer"] = main_address;
            if (g.diamond_lending) {
                // The pledge comes from the lending record that the repayment names by its id,
                // while the coin amount below comes from the repayment itself.
                item["diamonds"] = lending->MortgageDiamondList.SerializeTVRDlistToCommaSplitString();
            }
            if (g.coin_lending) item["tevrin"] = amount(a.RansomAmount);
            break;
        }
        case 17: {
            const auto& a = As<actions::Action_17_BitcoinsSystemLendingCreate>(action);
            item["mortgagor"] = main_address;
            if (g.satoshi_lending) {
                // Widened to 64 bits before multiplying, so the count of portions cannot overflow
                // a narrower type on its way to satoshi.
                item["satoshi"] = uint64_t{a.MortgageBitcoinPortion.value} * core::actions::kSatoshiPerPortion;
            }
            if (g.coin_lending) {
                // The interest burned in advance belongs to the coin side, so it is shown and
                // hidden together with the loan amount.
                item["tevrin"] = amount(a.LoanTotalAmount);
                item["charge"] = amount(a.PreBurningInterestAmount);
            }
            break;
        }
        case 18: {
            const auto& a = As<actions::Action_18_BitcoinsSystemLendingRansom>(action);
            TEVRIN_ASSIGN_OR_RETURN(const std::optional<core::stores::BitcoinSystemLending> lending,
                                    state.BitcoinSystemLending(a.LendingID));
            if (!lending) return Error::Format("Bitcoin system lending <%s> not find.", a.LendingID.ToHex());
            item["redeemer"] = main_address;
            if (g.satoshi_lending) {
                // As with diamond lending, what was pledged is known from the stored record,
                // converted from portions to satoshi in the same way as at creation.
                item["satoshi"] = uint64_t{lending->MortgageBitcoinPortion.value} * core::actions::kSatoshiPerPortion;
            }
            if (g.coin_lending) item["tevrin"] = amount(a.RansomAmount);
            break;
        }
        case 19: {
            const auto& a = As<actions::Action_19_UsersLendingCreate>(action);
            // Unlike kinds 15 and 17, this action names the mortgagor itself, so the address need
            // not be the transaction's main address.
            item["mortgagor"] = a.MortgagorAddress.ToReadable();
            // A loan between users may pledge diamonds, bitcoin or both. A side that is empty is
            // left out altogether, so a caller sees no empty string or zero amount for it.
            if (g.diamond_lending && !a.MortgageDiamondList.Diamonds.empty()) {
                item["diamonds"] = a.MortgageDiamondList.SerializeTVRDlistToCommaSplitString();
            }
            // The flag tells whether an amount is present; the value is read only when it is set.
            if (g.satoshi_lending && a.MortgageBitcoin.NotEmpty.value) {
                item["satoshi"] = a.MortgageBitcoin.ValueSAT.value;
            }
            if (g.coin_lending) {
                item["lender"] = a.LenderAddress.ToReadable();
                item["charge"] = amount(a.PreBurningInterestAmount);
                item["tevrin"] = amount(a.LoanTotalAmount);
            }
            break;
        }
        case 20: {
            const auto& a = As<actions::Action_20_UsersLendingRansom>(action);
            TEVRIN_ASSIGN_OR_RETURN(const std::optional<core::stores::UserLending> lending,
                                    state.UserLending(a.LendingID));
            // A missing record is an error even when only the coin side was asked for, since the
            // lender's address is taken from the record too.
            if (!lending) return Error::Format("User lending <%s> not find.", a.LendingID.ToHex());
            item["redeemer"] = main_address;
            if (g.diamond_lending && !lending->MortgageDiamondList.Diamonds.empty()) {
                item["diamonds"] = lending->MortgageDiamondList.SerializeTVRDlistToCommaSplitString();
            }
            if (g.satoshi_lending && lending->MortgageBitcoin.NotEmpty.value) {
                item["satoshi"] = lending->MortgageBitcoin.ValueSAT.value;
            }
            if (g.coin_lending) {
                item["lender"] = lending->LenderAddress.ToReadable();
                // The amount is what this repayment pays, not the loan total that the creation
                // shows under the same key.
                item["tevrin"] = amount(a.RansomAmount);
            }
            break;
        }
        default:
            // IsListed filters the actions before this function is called, so this is reached only
            // if the two switches no longer cover the same kinds.
            core::sys::Fatal("a listed action kind has no description");
    }
    return {};
}

// The listed actions of the transaction in their order; all or nothing.
Result<nlohmann::json> EffectiveActions(const core::interfaces::Transaction& trs, const TransferGroups& g,
                                        bool unitmei, core::interfaces::ChainStateOperation& state) {
    // Made an array explicitly, so that a transaction with nothing to list gives [] and not null.
    nlohmann::json list = nlohmann::json::array();
    const auto& all = trs.GetActions();
    for (size_t index = 0; index < all.size(); ++index) {
        const core::interfaces::Action& action = *all[index];
        if (!IsListed(action.Kind(), g)) continue;
        nlohmann::json item = nlohmann::json::object();
        // The first failure leaves the function and drops the items gathered so far, so a caller
        // never gets a partial list that looks complete.
        TEVRIN_TRY(DescribeAction(action, trs, g, unitmei, state, item));
        // The index counts all actions, also those that were skipped. For actions of kinds 1, 5
        // and 1 with only coins selected, the two items carry 0 and 2.
        item["ai"] = index;
        list.push_back(std::move(item));
    }
    return list;
}

}  // namespace

// A height above 0 selects the lookup by position, even when a hash is given too; otherwise the
// hash is used. Both paths must set the transaction, its hash text and its block height, which the
// shared part at the end turns into the reply.
void RpcService::scanTransfersOfTransactionByPosition(const RpcRequest& r, server::Response& w) {
    const core::sys::Bytes txhash = CheckParamHex(r.form, "txhash", {});
    if (!txhash.empty() && txhash.size() != core::fields::Bytes32::kSize)
        return ResponseErrorString(w, "param 'txhash' error");
    const bool unitmei = CheckParamBool(r.form, "unitmei", false);
    const TransferGroups groups = SelectTransferGroups(r.form.First("kind"));
    const uint64_t height = CheckParamUint64(r.form, "height", 0);
    const uint64_t txposi = CheckParamUint64(r.form, "txposi", 0);
    // Height 0 counts as not given, so transactions of the block at height 0 cannot be asked for
    // by position.
    if (height == 0 && txhash.empty())
        return ResponseErrorString(w, "params error: height, txposi or txhash must give");

    auto current = state();
    if (!current.ok()) return ResponseError(w, current.error());
    core::interfaces::ChainState& chain_state = **current;
    core::interfaces::TransactionPtr trs;
    std::string hash_text;
    // Holds the requested height for the lookup by position; the lookup by hash replaces it with
    // the height found in the store.
    uint64_t block_height = height;
    if (height > 0) {
        Result<core::interfaces::BlockPtr> block = server::LoadBlockWithCache(chain_state, height);
        if (!block.ok()) return ResponseError(w, block.error());
        const auto& list = (*block)->GetTransactions();
        // The first entry is the coinbase and is not counted. The test for an empty list keeps the
        // unsigned subtraction from wrapping round to a huge count.
        const uint64_t customer_count = list.empty() ? 0 : list.size() - 1;
        // Compared before the coinbase is skipped, so the largest txposi cannot wrap round to it.
        if (txposi >= customer_count)
            return ResponseErrorString(w, core::sys::Sprintf(" txposi <%d> overflow", txposi));
        // Positions start at 0 behind the coinbase. In a block of 4 entries the count is 3, so
        // positions 0 to 2 give entries 1 to 3, and 3 is refused above.
        trs = list[txposi + 1];
        hash_text = trs->Hash().ToHex();
    } else {
        core::interfaces::BlockStore* store = chain_state.BlockStore();
        if (store == nullptr) return ResponseErrorString(w, "block store is not set.");
        const core::fields::Bytes32 hash{core::sys::ByteView(txhash)};
        Result<std::pair<uint64_t, core::sys::Bytes>> stored = store->ReadTransactionBytesByHash(hash);
        if (!stored.ok()) return ResponseError(w, stored.error());
        // As with blocks, empty bytes without an error mean that the hash is unknown, which must
        // be told apart before parsing.
        if (stored->second.empty()) return ResponseErrorString(w, "tx not find");
        auto parsed = core::transactions::ParseTransaction(stored->second, 0);
        if (!parsed.ok()) return ResponseError(w, parsed.error());
        trs = parsed->first;
        // The hash is written out again from its bytes, so the reply has the same form on both
        // paths whatever the caller's spelling was.
        hash_text = hash.ToHex();
        block_height = stored->first;
    }

    // Lending records are read through the same state that served the lookup, and current must
    // stay in scope until this is done because chain_state refers into it.
    Result<nlohmann::json> listed = EffectiveActions(*trs, groups, unitmei, chain_state);
    if (!listed.ok()) return ResponseError(w, listed.error());
    ResponseData(w, nlohmann::json{
                        {"type", trs->Type()},
                        {"hash", hash_text},
                        {"feepay", trs->GetFee().ToMeiOrFinString(unitmei)},
                        {"feegot", trs->GetFeeOfMinerRealReceived().ToMeiOrFinString(unitmei)},
                        {"address", trs->GetAddress().ToReadable()},
                        {"height", block_height},
                        {"timestamp", trs->GetTimestamp()},
                        {"effective_actions", std::move(*listed)},
                    });
}

}  // namespace tevrin::service::rpc
