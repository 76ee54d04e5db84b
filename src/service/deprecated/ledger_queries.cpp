// Ledger queries of the older interface: balances, mined and pending diamonds, channels, the
// bitcoin-move log, the supply statistics and the visual genes; and the group's entry in the table.
#include "service/deprecated/ledger_queries.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/account/address.hpp"
#include "core/actions/diamond_actions.hpp"
#include "core/stores/balance.hpp"
#include "core/stores/channel.hpp"
#include "core/stores/diamond.hpp"
#include "core/stores/diamond_smelt.hpp"
#include "core/stores/satoshi_genesis.hpp"
#include "core/sys/sprintf.hpp"
#include "service/deprecated/ledger_queries_support.hpp"
#include "service/server/total_supply_object.hpp"
#include "vexlo/diamond.hpp"

namespace tevrin::service::deprecated {

namespace {

using core::fields::Amount;
using core::stores::DiamondSmelt;

constexpr size_t kMaxBalanceAddresses = 21;      // addresses answered per request; the rest are ignored
constexpr size_t kMaxChannelIds = 200;           // channel ids per request
constexpr size_t kChannelIdSize = 16;            // bytes
constexpr uint64_t kDiamondPeriodBlocks = 5;     // blocks between diamond rounds
constexpr size_t kSearchAllActionsUpTo = 100;    // pool positions searched through all their actions
constexpr uint64_t kMaxVisualGeneRows = 50;      // rows per request
constexpr uint64_t kDefaultVisualGeneRows = 10;  // rows when no limit is given
constexpr size_t kDiamondNamesMinText = 6;       // characters for `dianames` to be used

// Calls `each` with the pieces of `text` between ","s, in order, until it returns false.
template <typename F>
void ForEachCommaPiece(std::string_view text, F&& each) {
    // There is always at least one call: an empty text gives one empty piece, and "a,,b" gives
    // "a", an empty piece and "b". A trailing comma yields a last empty piece, since a start equal
    // to the text's size is still valid for substr.
    for (size_t start = 0;;) {
        const size_t comma = text.find(',', start);
        const std::string_view piece =
            text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
        if (!each(piece) || comma == std::string_view::npos) return;
        start = comma + 1;
    }
}

std::string NameText(const core::fields::Bytes6& name) {
    return std::string(name.bytes.begin(), name.bytes.end());
}

// Removes a single bar, the one left by the last entry, so "5|0|" becomes "5|0"; a list that never
// got an entry stays empty.
void DropTrailingBar(std::string& list) {
    if (!list.empty() && list.back() == '|') list.pop_back();
}

// A mined diamond by number; nothing when the number cannot be one or the store cannot give it.
std::optional<DiamondSmelt> SmeltByNumber(core::interfaces::BlockStore& store, uint64_t number) {
    // Checked before the narrowing cast, which would otherwise wrap and find the wrong diamond:
    // 4294967297 would turn into 1.
    if (number > UINT32_MAX) return std::nullopt;
    auto found = store.ReadDiamondByNumber(static_cast<uint32_t>(number));
    // A read error and an absent diamond both come back as nothing, so callers cannot tell them
    // apart and treat either as not found.
    return found.ok() ? *found : std::nullopt;
}

// The name is turned into its six-byte key without a check here; getDiamond tests the length
// beforehand and getDiamondVisualGeneList tests the whole form.
std::optional<DiamondSmelt> SmeltByName(core::interfaces::BlockStore& store, std::string_view name) {
    auto found = store.ReadDiamond(core::fields::Bytes6(core::sys::AsBytes(name)));
    return found.ok() ? *found : std::nullopt;
}

}  // namespace

// Walks the address list once, building bar-separated texts per address and running totals side by
// side. An address given twice is answered twice and counted twice in the totals.
ResultMap getBalance(const ApiContext& ctx, const Params& params) {
    const std::string* list = FindParam(params, "address");
    if (list == nullptr) return {{"err", "address must"}};
    auto state = CurrentState(ctx);
    if (!state.ok()) return {{"err", state.error().text()}};

    std::string amounts, satoshis, diamonds;
    Amount total;  // empty until something is added
    uint64_t satoshi_sum = 0;
    uint64_t diamond_sum = 0;
    // The callback's return value only says whether to go on, so an addition failure is parked
    // here and reported after the walk.
    std::optional<std::string> sum_error;
    size_t taken = 0;
    ForEachCommaPiece(*list, [&](std::string_view piece) {
        // Malformed addresses count towards the limit of 21 as well, because the counter moves
        // before the address is checked.
        ++taken;
        auto address = core::account::CheckReadableAddress(piece);
        if (!address.ok()) {
            amounts += "[format error]|";
        } else {
            auto read = (*state)->Balance(*address);
            // An address whose balance cannot be read is shown as zero, just like one that has no
            // balance record; neither adds to the totals.
            if (!read.ok() || !*read) {
                amounts += "ㄜ0:0|";
                satoshis += "0|";
                diamonds += "0|";
            } else {
                const core::stores::Balance& b = **read;
                amounts += b.Tevrin.ToFinString() + "|";
                satoshis += std::to_string(b.Satoshi.value) + "|";
                diamonds += std::to_string(b.Diamond.value) + "|";
                // Adding amounts can fail. The walk then stops and the whole reply becomes an
                // error, rather than giving a total that leaves addresses out.
                auto sum = total.Add(b.Tevrin);
                if (!sum.ok()) {
                    sum_error = sum.error().text();
                    return false;
                }
                total = std::move(sum).value();
                satoshi_sum += b.Satoshi.value;
                diamond_sum += b.Diamond.value;
            }
        }
        // Stops quietly after the 21st piece; the totals cover only the addresses taken so far.
        return taken < kMaxBalanceAddresses;
    });
    if (sum_error) return {{"err", *sum_error}};
    DropTrailingBar(amounts);
    DropTrailingBar(satoshis);
    DropTrailingBar(diamonds);
    return {{"amounts", amounts},
            {"satoshis", satoshis},
            {"diamonds", diamonds},
            {"total", total.ToFinString()},
            {"satoshi", std::to_string(satoshi_sum)},
            {"diamond", std::to_string(diamond_sum)}};
}

// Accepts either a diamond number or a name in the same parameter. Missing input and an
// unavailable state are reported under "err", a badly formed name or an unknown diamond under
// "fail".
ResultMap getDiamond(const ApiContext& ctx, const Params& params) {
    const std::string* name = FindParam(params, "name");
    if (name == nullptr) return {{"err", "params name must."}};
    // The number is tried first, and the length check applies only to text that does not parse as
    // one, so "7" is looked up as diamond 7 instead of being refused as a short name.
    const std::optional<int64_t> number = core::sys::ParseDecimalWithPlus<int64_t>(*name);
    if (!number && name->size() != vexlo::kDiamondNameSize) return {{"fail", "name format error."}};
    auto state = CurrentState(ctx);
    if (!state.ok()) return {{"err", state.error().text()}};
    core::interfaces::BlockStore* store = (*state)->BlockStore();
    std::optional<DiamondSmelt> smelt;
    if (store != nullptr) {
        if (number) {
            // A negative number is skipped before the unsigned cast, leaves the result empty and
            // so ends as "not find.", as does a null store.
            if (*number >= 0) smelt = SmeltByNumber(*store, static_cast<uint64_t>(*number));
        } else {
            smelt = SmeltByName(*store, *name);
        }
    }
    if (!smelt) return {{"fail", "not find."}};

    // The smelt record describes the diamond as it was mined, while the state holds its present
    // owner. If the state has no entry or cannot be read, the miner's address stands in for the
    // owner.
    auto owner = (*state)->Diamond(smelt->Diamond);
    const core::fields::Bytes21& address = owner.ok() && *owner ? (*owner)->Address : smelt->MinerAddress;
    return {{"address", address.ToReadable()},
            {"name", NameText(smelt->Diamond)},
            {"current_block_hash", smelt->ContainBlockHash.ToHex()},
            {"prev_block_hash", smelt->PrevContainBlockHash.ToHex()},
            {"nonce", smelt->Nonce.ToHex()},
            {"block_height", std::to_string(smelt->ContainBlockHeight.value)},
            {"number", std::to_string(smelt->Number.value)},
            {"miner_address", smelt->MinerAddress.ToReadable()},
            {"custom_message", smelt->CustomMessage.ToHex()},
            {"approx_fee_offer", smelt->ApproxFeeOffer.ToFinString()},
            {"average_burn_price", core::sys::Sprintf("ㄜ%d:248", smelt->AverageBidBurnPrice.value)},
            {"visual_gene", smelt->VisualGene.ToHex()}};
}

// Lists the pooled transactions that create diamonds, along with the diamond number and the block
// height of the coming round. It checks the state pointer itself instead of returning an error, so
// a reply is given even without a state, with period 0 and each row flagged as short of its fee.
ResultMap showDiamondCreateTxs(const ApiContext& ctx, const Params&) {
    std::vector<core::interfaces::TransactionPtr> txs;
    if (ctx.txpool != nullptr) txs = ctx.txpool->GetDiamondCreateTxs(0);  // 0: all of them
    core::interfaces::ChainStatePtr state = ctx.blockchain ? ctx.blockchain->State() : nullptr;

    // Starts as the number after the latest mined diamond, or 1 when there is none; a listed
    // transaction overrides it further down.
    uint64_t number = 1;
    if (state) {
        auto latest = state->ReadLastestDiamond();
        if (latest.ok() && *latest) number = static_cast<uint64_t>((*latest)->Number.value) + 1;
    }

    std::vector<std::string> rows;
    for (size_t i = 0; i < txs.size(); ++i) {
        // Positions count from 1 over all the transactions returned, including those skipped
        // below, so the numbers shown can have gaps.
        const size_t position = i + 1;
        const core::interfaces::Transaction& trs = *txs[i];
        const core::actions::Action_4_DiamondCreate* create = nullptr;
        for (const core::interfaces::ActionPtr& action : trs.GetActions()) {
            // The first creating action wins, and the cast is tried only once the kind matches. At
            // position 100 a creating action in second place is still found; at position 101 it is
            // not.
            if (action->Kind() == core::actions::Action_4_DiamondCreate::kKind) {
                create = dynamic_cast<const core::actions::Action_4_DiamondCreate*>(action.get());
                break;
            }
            // Past the first hundred, only a first action that creates the diamond counts.
            if (position > kSearchAllActionsUpTo) break;
        }
        if (create == nullptr) continue;
        // Assumed short until a balance proves otherwise, so an address without a readable balance
        // is flagged 1. The comparison is strict: a balance equal to the fee gives 0.
        bool short_of_fee = true;
        if (state) {
            auto balance = state->Balance(trs.GetAddress());
            if (balance.ok() && *balance) short_of_fee = (*balance)->Tevrin.LessThan(trs.GetFee());
        }
        rows.push_back(
            JsonRawArray({std::to_string(position), QuoteText(trs.Hash().ToHex()),
                          QuoteText(trs.GetAddress().ToReadable()), QuoteText(NameText(create->Diamond)),
                          QuoteText(create->Address.ToReadable()), QuoteText(trs.GetFee().ToFinString()),
                          short_of_fee ? "1" : "0"}));
        // Each listed row overwrites the number, so the reply carries the one named by the last
        // row.
        number = create->Number.value;
    }

    uint64_t period = 0;
    if (state) {
        auto tip = state->ReadLastestBlockHeadAndMeta();
        // The next multiple of 5 strictly above the tip: height 12 gives 17 / 5 * 5 = 15, and
        // height 10 also gives 15, not 10.
        if (tip.ok())
            period =
                ((*tip)->GetHeight() + kDiamondPeriodBlocks) / kDiamondPeriodBlocks * kDiamondPeriodBlocks;
    }
    return {{"jsondata", JsonObjectText()
                             .Number("period", period)
                             .Number("number", number)
                             .Raw("datas", JsonRawArray(rows))
                             .Finish()}};
}

// Answers in two shapes: one id gives the channel's details, several give only their count and
// summed amounts. One bad or unknown id fails the whole request, so a total never covers just part
// of the list.
ResultMap getChannel(const ApiContext& ctx, const Params& params) {
    const std::string* ids = FindParam(params, "ids");
    if (ids == nullptr) return {{"err", "params ids must."}};
    auto state = CurrentState(ctx);
    if (!state.ok()) return {{"err", state.error().text()}};

    std::vector<core::stores::Channel> channels;
    std::optional<std::string> fail;
    ForEachCommaPiece(*ids, [&](std::string_view piece) {
        // Tested before the piece is parsed, so 200 ids pass and the 201st piece ends the request
        // whatever it contains.
        if (channels.size() == kMaxChannelIds) {
            fail = "ids number cannot over 200.";
            return false;
        }
        const std::optional<core::sys::Bytes> id = ParseHexOfSize(piece, kChannelIdSize);
        if (!id) {
            fail = "id format error.";
            return false;
        }
        auto read = (*state)->Channel(core::fields::Bytes16(core::sys::ByteView(*id)));
        if (!read.ok() || !*read) {
            fail = "not find.";
            return false;
        }
        channels.push_back(std::move(**read));
        return true;
    });
    if (fail) return {{"fail", *fail}};

    // An id given twice is stored twice, so it counts twice here and its amounts are added twice.
    if (channels.size() > 1) {
        Amount total;
        for (const core::stores::Channel& c : channels) {
            auto both = c.LeftAmount.Add(c.RightAmount);
            if (!both.ok()) return {{"err", both.error().text()}};
            auto sum = total.Add(*both);
            if (!sum.ok()) return {{"err", sum.error().text()}};
            total = std::move(sum).value();
        }
        return {{"total", std::to_string(channels.size())}, {"total_amount", total.ToFinString()}};
    }

    // The list cannot be empty here: the walk delivers at least one piece, and each piece either
    // adds a channel or sets `fail`, which has already returned.
    const core::stores::Channel& c = channels.front();
    auto total = c.LeftAmount.Add(c.RightAmount);
    if (!total.ok()) return {{"err", total.error().text()}};
    // Indexed by the stored attribution value 0, 1 or 2; a larger value is shown as empty text
    // instead of reading past the array.
    static constexpr const char* kAttribution[] = {"normal", "left", "right"};
    const uint8_t attribution = c.InterestAttribution.value;
    ResultMap result{
        {"status", std::to_string(c.Status.value)},
        {"belong_height", std::to_string(c.BelongHeight.value)},
        {"lock_block", std::to_string(c.ArbitrationLockBlock.value)},
        {"reuse_version", std::to_string(c.ReuseVersion.value)},
        {"interest_attribution", attribution < 3 ? kAttribution[attribution] : ""},
        {"left_address", c.LeftAddress.ToReadable()},
        {"left_amount", c.LeftAmount.ToFinString()},
        {"left_satoshi", std::to_string(c.LeftSatoshi.GetRealSatoshi())},
        {"right_address", c.RightAddress.ToReadable()},
        {"right_amount", c.RightAmount.ToFinString()},
        {"right_satoshi", std::to_string(c.RightSatoshi.GetRealSatoshi())},
        {"total_amount", total->ToFinString()},
    };
    // The challenge fields and the final distribution exclude each other; a channel in neither
    // condition returns the common fields only.
    if (c.IsChallenging()) {
        result["challenge_height"] = std::to_string(c.ChallengeLaunchHeight.value);
        result["assert_bill_number"] = std::to_string(c.AssertBillAutoNumber.value);
        // A nonzero flag means that the left side made the assertion.
        result["assert_address"] =
            (c.AssertAddressIsLeftOrRight.value ? c.LeftAddress : c.RightAddress).ToReadable();
        result["assert_amount"] = c.AssertAmount.ToFinString();
        result["assert_satoshi"] = std::to_string(c.AssertSatoshi.GetRealSatoshi());
    } else if (c.IsClosed()) {
        // Only the left share is stored, so the right one is what remains of the total; if the
        // subtraction fails, the whole reply is an error.
        auto right = total->Sub(c.LeftFinalDistributionAmount);
        if (!right.ok()) return {{"err", right.error().text()}};
        const uint64_t left_sat = c.LeftFinalDistributionSatoshi.GetRealSatoshi();
        // The right side's satoshis are the remainder too: 300 left and 200 right with a final
        // left share of 350 give 150. The signed type shows a left share above the sum as a
        // negative number instead of a huge one.
        const int64_t right_sat =
            static_cast<int64_t>(c.LeftSatoshi.GetRealSatoshi() + c.RightSatoshi.GetRealSatoshi() - left_sat);
        result["distribution"] = core::sys::Sprintf("left: %sTVR %dSAT, right: %sTVR %dSAT",
                                                    c.LeftFinalDistributionAmount.ToFinString(), left_sat,
                                                    right->ToFinString(), right_sat);
        result["left_final_distribution_amount"] = c.LeftFinalDistributionAmount.ToFinString();
        result["left_final_distribution_satoshi"] = std::to_string(left_sat);
    }
    return result;
}

ResultMap getBtcMoveLogPageData(const ApiContext& ctx, const Params& params) {
    const std::optional<uint64_t> page = core::sys::ParseDecimal<uint64_t>(ParamOrEmpty(params, "page"));
    // The store takes a signed page number, so anything above INT64_MAX is refused before the cast
    // could make it negative.
    if (!page || *page > static_cast<uint64_t>(INT64_MAX)) return {{"err", "param page must."}};
    auto store = CurrentBlockStore(ctx);
    // A missing store and a failed page read get the same answer, without the underlying error
    // text.
    if (!store.ok()) return {{"err", "not find."}};
    auto entries = (*store)->GetBTCMoveLogPageData(static_cast<int64_t>(*page));
    if (!entries.ok()) return {{"err", "not find."}};
    std::vector<std::string> lines = core::stores::SatoshiGenesisPageSerializeForShow(*entries);
    if (lines.empty()) lines.emplace_back();  // an empty page shows as one empty line
    return {{"jsondata", JsonTextArray(lines)}};
}

// The figures come from the stored supply record and the keys from the shared renderer, whose
// pairs are copied as they are; a change of key names there changes this reply as well.
ResultMap totalSupply(const ApiContext& ctx, const Params&) {
    auto state = CurrentState(ctx);
    if (!state.ok()) return {{"err", state.error().text()}};
    auto record = (*state)->ReadTotalSupply();
    if (!record.ok()) return {{"err", record.error().text()}};
    server::TotalSupplyObject rendered = server::RenderTotalSupplyObject(*record, true);
    return ResultMap(rendered.texts.begin(), rendered.texts.end());
}

// Picks diamonds either by a comma-separated name list or by a run of numbers, then renders both
// the same way. An unavailable store is not reported as an error but gives an empty list.
ResultMap getDiamondVisualGeneList(const ApiContext& ctx, const Params& params) {
    const std::string* names = FindParam(params, "dianames");
    // A `dianames` text shorter than six characters is treated as absent, and `start_number` is
    // then required; when the names are usable, `start_number` and `limit` are ignored.
    const bool by_names = names != nullptr && names->size() >= kDiamondNamesMinText;
    if (!by_names && !HasParam(params, "start_number")) return {{"err", "params <start_number> must."}};
    auto store = CurrentBlockStore(ctx);

    std::vector<DiamondSmelt> found;
    if (store.ok() && by_names) {
        ForEachCommaPiece(*names, [&](std::string_view piece) {
            // Malformed names are passed over, but a well-formed name that is not found ends the
            // walk. The reply keeps the diamonds found before it and leaves out those after it.
            if (!vexlo::IsDiamondValueString(piece)) return true;
            std::optional<DiamondSmelt> smelt = SmeltByName(**store, piece);
            if (!smelt) return false;
            found.push_back(std::move(*smelt));
            // The cap counts diamonds found, so skipped names do not use up any of the 50 rows.
            return found.size() < kMaxVisualGeneRows;
        });
    } else if (store.ok()) {
        // A start that does not parse falls back to 1 and an unreadable limit to 10. A limit of 0
        // is accepted and gives an empty list.
        const uint64_t start = core::sys::ParseDecimal<uint64_t>(ParamOrEmpty(params, "start_number")).value_or(1);
        uint64_t limit = core::sys::ParseDecimal<uint64_t>(ParamOrEmpty(params, "limit")).value_or(kDefaultVisualGeneRows);
        if (limit > kMaxVisualGeneRows) limit = kMaxVisualGeneRows;
        // Reads consecutive numbers upwards, so start 5 with limit 3 asks for 5, 6 and 7. The
        // second condition ends the loop if the sum wraps around, which would otherwise carry on
        // from number 0.
        for (uint64_t i = 0; i < limit && start + i >= start; ++i) {
            std::optional<DiamondSmelt> smelt = SmeltByNumber(**store, start + i);
            // The first number without a diamond ends the run, so a range reaching past the latest
            // diamond gives a shorter list instead of an error.
            if (!smelt) break;
            found.push_back(std::move(*smelt));
        }
    }

    std::vector<std::string> rows;
    rows.reserve(found.size());
    for (const DiamondSmelt& d : found) {
        rows.push_back(JsonObjectText()
                           .Text("name", NameText(d.Diamond))
                           .Number("number", d.Number.value)
                           .Text("visual_gene", d.VisualGene.ToHex())
                           .Text("bid_fee", d.ApproxFeeOffer.ToFinString())
                           .Finish());
    }
    return {{"jsondata", JsonObjectText().Raw("list", JsonRawArray(rows)).Finish()}};
}

// Binds the action names to their handlers. The table calls each one with the same context and
// parameters, so a new query needs that signature and one entry here.
void AddLedgerQueryActions(ActionTable& table) {
    table["balance"] = getBalance;
    table["diamond"] = getDiamond;
    table["diamondcreate"] = showDiamondCreateTxs;
    table["channel"] = getChannel;
    table["lockbls"] = getLockBlsInfo;
    table["dialend"] = getSystemLendingDiamond;
    table["btclend"] = getSystemLendingBitcoin;
    table["usrlend"] = getUserLending;
    table["getdiamondvisualgenelist"] = getDiamondVisualGeneList;
    table["btcmovelog"] = getBtcMoveLogPageData;
    table["totalsupply"] = totalSupply;
}

}  // namespace tevrin::service::deprecated
