// Ledger queries of the older interface by record identifier: lock-ups and the three kinds of lending.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>

#include "core/actions/lending_actions.hpp"
#include "core/stores/lendings.hpp"
#include "core/stores/lockbls.hpp"
#include "core/sys/sprintf.hpp"
#include "service/deprecated/ledger_queries.hpp"
#include "service/deprecated/ledger_queries_support.hpp"

namespace tevrin::service::deprecated {

namespace {

// The diamond reply works out its interest and mortgage time from the lending's period count with
// these three factors. 288 blocks to a day of 86,400 seconds means 300 seconds a block.
constexpr double kInterestPerPeriod = 0.5;          // percent per borrow period
constexpr double kMortgageTimePerPeriod = 10000.0;  // blocks per borrow period as the reply counts them
constexpr double kBlocksPerDay = 288.0;             // blocks
constexpr size_t kMoveTransferNoSize = 4;           // bytes at the end of a bitcoin-move lock-up id

// The identifier parameter `id` of a lending, or the reply that ends the action.
template <uint32_t N>
std::optional<ResultMap> ReadLendingId(const Params& params, core::fields::BytesN<N>& id) {
    // The three lending handlers share these checks, so their replies agree: a missing parameter
    // answers under "err", while a malformed or wrongly sized one answers under "fail".
    const std::string* text = FindParam(params, "id");
    if (text == nullptr) return ResultMap{{"err", "params id must."}};
    core::sys::Bytes bytes;
    if (!core::sys::FromHex(*text, bytes)) return ResultMap{{"fail", "id format error."}};
    // The size check has to come before the fixed-size field is built from the bytes. For N = 14
    // the text must decode to 14 bytes, which is 28 hexadecimal digits.
    if (bytes.size() != N) return ResultMap{{"fail", "id length error."}};
    id = core::fields::BytesN<N>(core::sys::ByteView(bytes));
    // An empty optional means success here: `id` is filled and the caller goes on. A filled one is
    // the reply the caller must return at once.
    return std::nullopt;
}

// A record read by the state's reader for it; nothing when it is absent or cannot be read.
template <typename Record, typename Id>
std::optional<Record> ReadRecord(
    const ApiContext& ctx, const Id& id,
    core::sys::Result<std::optional<Record>> (core::interfaces::ChainStateOperation::*read)(const Id&)) {
    // An unavailable state and a failed read both end as an empty optional, so the lending
    // handlers answer "not find." for them as well as for an absent record. getLockBlsInfo differs
    // in that it reports the state's own error text.
    auto state = CurrentState(ctx);
    if (!state.ok()) return std::nullopt;
    // `read` is a pointer to a member function, so one template serves the three lending kinds.
    // The first star opens the result, the second reaches the state object, and the call is made
    // on that object.
    auto record = ((**state).*read)(id);
    if (!record.ok()) return std::nullopt;
    return std::move(record).value();
}

// Adds the three ransom members. Callers run it only for a ransomed lending, so the reply for an
// open one lacks these keys altogether instead of showing zeros. The key of the address is passed
// in because the system lendings and the user lending name it differently.
void AddRansom(ResultMap& result, uint64_t height, const core::fields::Amount& amount,
               std::string_view address_key, std::string address) {
    result["ransom_block_height"] = std::to_string(height);
    result["ransom_amount"] = amount.ToFinString();
    result[std::string(address_key)] = std::move(address);
}

}  // namespace

// Reports one lock-up with its released part worked out from the record. Unlike the lending
// handlers, it puts each of its failures under "err".
ResultMap getLockBlsInfo(const ApiContext& ctx, const Params& params) {
    const std::string* text = FindParam(params, "lockbls_id");
    if (text == nullptr) return {{"err", "param lockbls_id must."}};
    core::sys::Bytes bytes;
    if (!core::sys::FromHex(*text, bytes)) return {{"err", "param lockbls_id format error."}};
    // The field is built from the bytes just below, so the length must be exact by then.
    if (bytes.size() != core::fields::Bytes18::kSize) return {{"err", "param lockbls_id length error."}};
    const core::fields::Bytes18 id{core::sys::ByteView(bytes)};
    auto state = CurrentState(ctx);
    if (!state.ok()) return {{"err", state.error().text()}};
    auto read = (*state)->Lockbls(id);
    // The order matters: the result may be opened to look at the optional only once it is known to
    // be ok.
    if (!read.ok() || !*read) return {{"err", "not find."}};
    const core::stores::Lockbls& lock = **read;
    // What has been released is not read from a field but is the total less the remaining balance:
    // 100 locked with 30 left gives 70. The subtraction can fail, and then its error becomes the
    // reply.
    auto released = lock.TotalLockAmount.Sub(lock.BalanceAmount);
    if (!released.ok()) return {{"err", released.error().text()}};
    ResultMap result{{"master_address", lock.MasterAddress.ToReadable()},
                     {"effect_block_height", std::to_string(lock.EffectBlockHeight.value)},
                     {"linear_block_number", std::to_string(lock.LinearBlockNumber.value)},
                     {"total_lock_amount", lock.TotalLockAmount.ToFinString()},
                     {"linear_release_amount", lock.LinearReleaseAmount.ToFinString()},
                     {"balance_amount", lock.BalanceAmount.ToFinString()},
                     {"released_amount", released->ToFinString()}};
    // Lock-ups of bitcoin moves start with a zero byte and end with the move's transfer number.
    if (id.bytes[0] == 0) {
        // The last four of the 18 bytes, indexes 14 to 17, are read as a big-endian number. Bytes
        // 00 00 01 02 give 1 * 256 + 2 = 258.
        uint32_t number = 0;
        for (size_t i = id.kSize - kMoveTransferNoSize; i < id.kSize; ++i) number = number << 8 | id.bytes[i];
        auto hash = (*state)->ReadMoveBTCTxHashByNumber(number);
        // The hash is an optional extra: when it cannot be read or is not 32 bytes long, the
        // member is left out and the rest of the reply still goes out.
        if (hash.ok() && hash->size() == core::fields::Bytes32::kSize) {
            result["satoshi_genesis_tx_hash"] = core::sys::ToHex(*hash);
        }
    }
    return result;
}

ResultMap getSystemLendingDiamond(const ApiContext& ctx, const Params& params) {
    core::fields::Bytes14 id;
    if (auto reply = ReadLendingId(params, id)) return *reply;
    auto lending = ReadRecord(ctx, id, &core::interfaces::ChainStateOperation::DiamondSystemLending);
    if (!lending) return {{"fail", "not find."}};
    // Held as a double so that the rate and the days below are computed with fractions. A period
    // of 3 gives 0.5 * 3 = "1.5%" and 10000 * 3 / 288 = "104.2 days".
    const double period = lending->BorrowPeriod.value;
    ResultMap result{
        {"is_ransomed", BoolText(lending->IsRansomed.value)},
        {"create_block_height", std::to_string(lending->CreateBlockHeight.value)},
        {"main_address", lending->MainAddress.ToReadable()},
        {"borrow_period", std::to_string(lending->BorrowPeriod.value)},
        {"interest_rate", core::sys::Sprintf("%.1f%%", kInterestPerPeriod * period)},
        {"mortgage_time", core::sys::Sprintf("%.1f days", kMortgageTimePerPeriod * period / kBlocksPerDay)},
        {"diamonds", lending->MortgageDiamondList.SerializeTVRDlistToCommaSplitString()},
        {"loan_amount", core::sys::Sprintf("ㄜ%d:248", lending->LoanTotalAmountMei.value)},
    };
    // The flag decides whether the ransom fields mean anything, so they are read only when it is
    // set.
    if (lending->IsRansomed.value) {
        AddRansom(result, lending->RansomBlockHeight.value, lending->RansomAmount,
                  "ransom_address_if_public_operation",
                  lending->RansomAddressIfPublicOperation.ShowReadableOrEmpty());
    }
    return result;
}

ResultMap getSystemLendingBitcoin(const ApiContext& ctx, const Params& params) {
    core::fields::Bytes15 id;
    if (auto reply = ReadLendingId(params, id)) return *reply;
    auto lending = ReadRecord(ctx, id, &core::interfaces::ChainStateOperation::BitcoinSystemLending);
    if (!lending) return {{"fail", "not find."}};
    // The stored ratio counts hundredths of a percent: 5000 becomes r = 50, shown as "50.00%".
    const double r = lending->RealtimeTotalMortgageRatio.value / 100.0;
    // The divisor is held at 1 or more, so a ratio of zero cannot divide by zero. The unclamped r
    // is still what the reply shows and what the second formula uses.
    const double m = r < 1 ? 1 : r;
    // The loan multiple grows as the mortgaged share shrinks. With r = 50, v = 10 * (2 - 1) + 1 =
    // 11, shown as a loan ratio of "1100.00%", and the interest is max(0.22, 1) / 11, shown as
    // "0.09%".
    double v = 10 * (100 / m - 1) + 1;
    // Above 200 a straight line in r replaces the curve. With r = 2 the curve gives 491, so v
    // becomes 3 / 5 * 200 + 200 = 320. At r = 0 the line ends at 400, where the curve would have
    // reached 991.
    if (v > 200) v = (5 - r) / 5 * 200 + 200;
    // The bitcoin portion is widened to 64 bits before it is multiplied into satoshis, so the
    // product is not cut to a narrower type.
    ResultMap result{
        {"is_ransomed", BoolText(lending->IsRansomed.value)},
        {"create_block_height", std::to_string(lending->CreateBlockHeight.value)},
        {"main_address", lending->MainAddress.ToReadable()},
        {"mortgage_satoshi",
         std::to_string(static_cast<uint64_t>(lending->MortgageBitcoinPortion.value) * core::actions::kSatoshiPerPortion)},
        {"loan_amount", lending->LoanTotalAmount.ToFinString()},
        {"burned_interest_amount", lending->PreBurningInterestAmount.ToFinString()},
        {"realtime_total_mortgage_ratio", core::sys::Sprintf("%0.2f%%", r)},
        {"realtime_interest_ratio", core::sys::Sprintf("%0.2f%%", std::max(0.02 * v, 1.0) / v)},
        {"realtime_loan_ratio", core::sys::Sprintf("%0.2f%%", v * 100)},
    };
    if (lending->IsRansomed.value) {
        AddRansom(result, lending->RansomBlockHeight.value, lending->RansomAmount,
                  "ransom_address_if_public_operation",
                  lending->RansomAddressIfPublicOperation.ShowReadableOrEmpty());
    }
    return result;
}

ResultMap getUserLending(const ApiContext& ctx, const Params& params) {
    core::fields::Bytes17 id;
    if (auto reply = ReadLendingId(params, id)) return *reply;
    auto lending = ReadRecord(ctx, id, &core::interfaces::ChainStateOperation::UserLending);
    if (!lending) return {{"fail", "not find."}};
    // Amounts are given as fin text and the flags as "1" or "0", since the values of a result map
    // are texts.
    ResultMap result{
        {"is_ransomed", BoolText(lending->IsRansomed.value)},
        {"is_redemption_overtime", BoolText(lending->IsRedemptionOvertime.value)},
        {"is_public_redeemable", BoolText(lending->IsPublicRedeemable.value)},
        {"create_block_height", std::to_string(lending->CreateBlockHeight.value)},
        {"expire_block_height", std::to_string(lending->ExpireBlockHeight.value)},
        {"mortgagor_address", lending->MortgagorAddress.ToReadable()},
        {"lender_address", lending->LenderAddress.ToReadable()},
        {"mortgage_satoshi", std::to_string(lending->MortgageBitcoin.GetRealSatoshi())},
        {"mortgage_diamonds", lending->MortgageDiamondList.SerializeTVRDlistToCommaSplitString()},
        {"loan_amount", lending->LoanTotalAmount.ToFinString()},
        {"repay_amount", lending->AgreedRedemptionAmount.ToFinString()},
        {"burned_interest_amount", lending->PreBurningInterestAmount.ToFinString()},
    };
    // The ransom address goes under "ransom_address" here, not under the longer key of the two
    // system lendings.
    if (lending->IsRansomed.value) {
        AddRansom(result, lending->RansomBlockHeight.value, lending->RansomAmount, "ransom_address",
                  lending->RansomAddress.ToReadable());
    }
    return result;
}

}  // namespace tevrin::service::deprecated
