#include "core/actions/btcmove_action.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <bit>
#include <ctime>
#include <optional>
#include <string>
#include <utility>

#include "core/actions/balance_operations.hpp"
#include "core/fields/amount.hpp"
#include "core/interfaces/chain_state.hpp"
#include "core/stores/lockbls.hpp"
#include "core/stores/total_supply.hpp"
#include "core/sys/clock.hpp"
#include "core/sys/settings.hpp"

namespace tevrin::core::actions {
namespace {

constexpr int kLastHalvingBits = 21;        // bit length of the last number whose subsidy still halves
constexpr uint64_t kFirstLockWeeks = 1024;  // weeks of bitcoin number 1
constexpr size_t kMoveIdPrefixSize = 14;    // zero bytes in front of a move's transfer number

// The earliest time at which a move of a bitcoin block of `block_time` may be applied, as Unix seconds
// and as local "YYYY/MM/DD hh:mm:ss": the same wall time 28 local calendar days on, which is not always
// 28 × 86400 seconds.
sys::Result<std::pair<int64_t, std::string>> EarliestApplyTime(uint64_t block_time) {
    const auto at = static_cast<std::time_t>(block_time);
    std::tm local{};
    if (localtime_r(&at, &local) == nullptr) {
        return sys::Error::Format("bitcoin block time %d cannot be read as a local time", block_time);
    }
    local.tm_mday += kBtcMoveMinAgeDays;
    local.tm_isdst = -1;  // the daylight saving of the new date decides
    const std::time_t earliest = std::mktime(&local);
    if (earliest == static_cast<std::time_t>(-1)) {
        return sys::Error::Format("bitcoin block time %d cannot be moved by %d days", block_time,
                                  kBtcMoveMinAgeDays);
    }
    return std::pair<int64_t, std::string>(
        earliest, fmt::format("{:04d}/{:02d}/{:02d} {:02d}:{:02d}:{:02d}", local.tm_year + 1900,
                              local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec));
}

}  // namespace

uint64_t moveBtcCoinRewardByIdx(uint64_t idx) {
    if (idx == 0) return 0;
    const int bits = std::bit_width(idx);
    return bits >= kLastHalvingBits ? 1 : uint64_t{1} << (kLastHalvingBits - bits);
}

uint64_t moveBtcLockWeekByIdx(uint64_t idx) {
    if (idx == 0) return 0;
    return kFirstLockWeeks >> (std::bit_width(idx) - 1);
}

uint64_t MoveBtcCoinRewardSum(uint64_t first, uint64_t count) {
    if (count == 0) return 0;
    const uint64_t last = first + count - 1;
    uint64_t sum = 0;
    // Numbers of b bits, 2^(b−1) to 2^b − 1, share the subsidy 2^(21 − b).
    for (int bits = 1; bits < kLastHalvingBits; ++bits) {
        const uint64_t from = std::max(first, uint64_t{1} << (bits - 1));
        const uint64_t to = std::min(last, (uint64_t{1} << bits) - 1);
        if (from <= to) sum += (to - from + 1) << (kLastHalvingBits - bits);
    }
    // From 2^20 on every number earns 1.
    const uint64_t from = std::max(first, uint64_t{1} << (kLastHalvingBits - 1));
    if (from <= last) sum += last - from + 1;
    return sum;
}

fields::Bytes18 GainLockblsIdByBtcMove(uint32_t transfer_no) {
    fields::Bytes18 id;
    for (size_t i = 0; i < sizeof(transfer_no); ++i) {
        id.bytes[kMoveIdPrefixSize + i] =
            static_cast<uint8_t>(transfer_no >> (8 * (sizeof(transfer_no) - 1 - i)));
    }
    return id;
}

stores::SatoshiGenesis Action_7_SatoshiGenesis::ToSatoshiGenesis() const {
    stores::SatoshiGenesis entry;
    entry.TransferNo = TransferNo;
    entry.BitcoinBlockHeight = BitcoinBlockHeight;
    entry.BitcoinBlockTimestamp = BitcoinBlockTimestamp;
    entry.BitcoinEffectiveGenesis = BitcoinEffectiveGenesis;
    entry.BitcoinQuantity = BitcoinQuantity;
    entry.AdditionalTotalTvrAmount = AdditionalTotalTvrAmount;
    entry.OriginAddress = OriginAddress;
    entry.BitcoinTransferHash = BitcoinTransferHash;
    return entry;
}

sys::Error Action_7_SatoshiGenesis::CheckAgainstLog(
    const std::optional<stores::SatoshiGenesis>& entry) const {
    if (!entry) return sys::Error("SatoshiGenesis btc move logs url return invalid.");
    if (!(ToSatoshiGenesis() == *entry))
        return sys::Error("Action_7_SatoshiGenesis act and check act is mismatch.");

    // 64-bit numbers: the last bitcoin of a transfer may lie beyond 2^32.
    const uint64_t need =
        MoveBtcCoinRewardSum(uint64_t{BitcoinEffectiveGenesis.value} + 1, BitcoinQuantity.value);
    if (need != AdditionalTotalTvrAmount.value) {
        return sys::Error::Format("SatoshiGenesis act AdditionalTotalTvrAmount need %d but got %d.", need,
                                  uint64_t{AdditionalTotalTvrAmount.value});
    }

    TEVRIN_ASSIGN_OR_RETURN(const auto earliest, EarliestApplyTime(BitcoinBlockTimestamp.value));
    if (earliest.first > sys::UnixNow()) {
        return sys::Error::Format("SatoshiGenesis submit tx time must over %s", earliest.second);
    }
    return sys::Error();
}

sys::Error Action_7_SatoshiGenesis::WriteinChainState(interfaces::ChainStateOperation& state) {
    const interfaces::Transaction& trs = BelongTransaction();
    const size_t actions = trs.GetActions().size();
    if (actions != 1) {
        return sys::Error::Format("Satoshi Genesis tx need only one action but got %d actions.", actions);
    }
    TEVRIN_ASSIGN_OR_RETURN(const sys::Bytes executor, state.ReadMoveBTCTxHashByNumber(TransferNo.value));
    if (!executor.empty()) {
        // Widened: printf's %d would show a 32-bit number from 2^31 on as negative.
        return sys::Error::Format("Satoshi act TransferNo<%d> has been executed.",
                                  uint64_t{TransferNo.value});
    }
    // A node that does not check moves takes them from blocks as they come.
    const auto [entry, must_check] = state.LoadValidatedSatoshiGenesis(TransferNo.value);
    if (must_check) TEVRIN_TRY(CheckAgainstLog(entry));

    TEVRIN_ASSIGN_OR_RETURN(stores::TotalSupply supply, state.ReadTotalSupply());
    supply.DoAdd(stores::TotalSupply::kTransferredBitcoin, static_cast<double>(BitcoinQuantity.value));
    TEVRIN_TRY(state.SaveMoveBTCBelongTxHash(TransferNo.value, trs.Hash().View()));

    const fields::Amount subsidy = fields::NewAmountByUnit248(AdditionalTotalTvrAmount.value);
    const uint64_t weeks = moveBtcLockWeekByIdx(uint64_t{BitcoinEffectiveGenesis.value} + 1);
    const uint64_t week_blocks = sys::IsDevelopment() ? kDevelopmentLockWeekBlocks : kLockWeekBlocks;
    if (weeks == 0) {
        TEVRIN_TRY(DoAddBalanceFromChainState(state, OriginAddress, subsidy));
        supply.DoAdd(stores::TotalSupply::kBtcmoveSubsidy, subsidy.ToMei());
    } else {
        // The locked subsidy reaches the statistics only as it is released.
        stores::Lockbls lock = stores::NewEmptyLockbls(OriginAddress);
        lock.EffectBlockHeight = state.GetPendingBlockHeight();
        lock.LinearBlockNumber = static_cast<uint32_t>(week_blocks);
        lock.TotalLockAmount = subsidy;
        lock.BalanceAmount = subsidy;
        lock.LinearReleaseAmount = fields::NewAmountByUnit248(AdditionalTotalTvrAmount.value / weeks);
        TEVRIN_TRY(state.LockblsCreate(GainLockblsIdByBtcMove(TransferNo.value), lock));
    }
    TEVRIN_TRY(state.UpdateSetTotalSupply(supply));
    return DoAddSatoshiFromChainState(state, OriginAddress,
                                      uint64_t{BitcoinQuantity.value} * kSatoshiPerBitcoin);
}

}  // namespace tevrin::core::actions
