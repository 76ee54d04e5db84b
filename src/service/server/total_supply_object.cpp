/*
 * Builds the supply output from one record in two steps: a table drives the keys taken straight
 * from a slot, then three keys are computed in code. Both steps end in the same writer, which
 * picks the map by the requested form and the rounding by the kind of the key. No state survives a
 * call, so a new plain key needs just a table row, while a derived one needs its own code in the
 * render function.
 */
#include "service/server/total_supply_object.hpp"

#include <fmt/format.h>

#include <charconv>
#include <limits>
#include <string_view>

namespace tevrin::service::server {

namespace {

using core::stores::TotalSupply;

constexpr double kBitcoinPortionsPerBitcoin = 100;  // slot 12 counts hundredths of a bitcoin
constexpr double kChannelResidue = 0.00000001;      // coins: less than this in channels shows as 0
constexpr std::string_view kWholeSuffix = ".0000";

// Selects the conversion in Put: a count loses its fraction and becomes an integer, a quantity is
// rounded to decimal places.
enum class Kind { kCount, kQuantity };

struct Key {
    const char* name;
    size_t slot;
    Kind kind;
};

// The keys shown straight from a slot; the three derived ones are added below.
constexpr Key kKeys[] = {
    {"minted_diamond", TotalSupply::kMintedDiamond, Kind::kCount},
    {"transferred_bitcoin", TotalSupply::kTransferredBitcoin, Kind::kCount},
    {"syslend_diamond_in_pledge", TotalSupply::kSyslendDiamondInPledge, Kind::kCount},
    {"usrlend_mortgage_diamond_count", TotalSupply::kUsrlendMortgageDiamondCount, Kind::kCount},
    {"usrlend_mortgage_bitcoin_count", TotalSupply::kUsrlendMortgageBitcoinCount, Kind::kCount},
    {"usrlend_loan_tvr_count", TotalSupply::kUsrlendLoanTvrCount, Kind::kQuantity},
    {"block_reward", TotalSupply::kBlockReward, Kind::kQuantity},
    {"channel_interest", TotalSupply::kChannelInterest, Kind::kQuantity},
    {"btcmove_subsidy", TotalSupply::kBtcmoveSubsidy, Kind::kQuantity},
    {"syslend_diamond_loan_tvr_count", TotalSupply::kSyslendDiamondLoanTvrCount, Kind::kQuantity},
    {"syslend_diamond_repay_tvr_count", TotalSupply::kSyslendDiamondRepayTvrCount, Kind::kQuantity},
    {"syslend_bitcoin_loan_tvr_count", TotalSupply::kSyslendBitcoinLoanTvrCount, Kind::kQuantity},
    {"syslend_bitcoin_repay_tvr_count", TotalSupply::kSyslendBitcoinRepayTvrCount, Kind::kQuantity},
    {"burned_fee", TotalSupply::kBurnedFee, Kind::kQuantity},
    {"syslend_bitcoin_burning_interest", TotalSupply::kSyslendBitcoinBurningInterest, Kind::kQuantity},
    {"usrlend_burning_interest", TotalSupply::kUsrlendBurningInterest, Kind::kQuantity},
    {"channel_of_opening", TotalSupply::kChannelOfOpening, Kind::kCount},
};

// Truncated toward zero; a count is never negative, so what cannot be held is clamped.
uint64_t CountOf(double value) {
    // The negated comparison also sends NaN to 0, since NaN > 0 is false; casting NaN to an
    // integer would be undefined.
    if (!(value > 0)) return 0;
    // The bound is 2^64, which a double holds exactly, whereas the largest uint64_t would itself
    // round up to it. At or above it the cast below would be undefined.
    if (value >= 18446744073709551616.0) return std::numeric_limits<uint64_t>::max();
    return static_cast<uint64_t>(value);
}

void Put(TotalSupplyObject& out, bool as_strings, const std::string& key, Kind kind, double value) {
    if (kind == Kind::kCount) {
        const uint64_t count = CountOf(value);
        if (as_strings) {
            out.texts[key] = std::to_string(count);
        } else {
            out.numbers[key] = count;
        }
        return;
    }
    if (as_strings) {
        // A whole amount loses its decimals but a fractional one keeps all four: 12 gives
        // "12.0000" and then "12", while 1.5 stays "1.5000".
        std::string text = fmt::format("{:.4f}", value);
        if (text.ends_with(kWholeSuffix)) text.resize(text.size() - kWholeSuffix.size());
        out.texts[key] = std::move(text);
    } else {
        // Eight decimal places, read back as a double.
        const std::string text = fmt::format("{:.8f}", value);
        double back = 0;
        // Going through text gives the double nearest to the rounded decimal: 0.123456789 becomes
        // "0.12345679" and is read back as 0.12345679.
        std::from_chars(text.data(), text.data() + text.size(), back);
        out.numbers[key] = back;
    }
}

}  // namespace

TotalSupplyObject RenderTotalSupplyObject(const TotalSupply& record, bool as_strings) {
    TotalSupplyObject out;
    for (const Key& key : kKeys) Put(out, as_strings, key.name, key.kind, record.Get(key.slot));

    const auto s = [&](size_t slot) { return record.Get(slot); };
    // This grouping, exactly: the sums are rounded step by step.
    const double a =
        ((s(TotalSupply::kBlockReward) + s(TotalSupply::kChannelInterest)) +
         s(TotalSupply::kBtcmoveSubsidy)) +
        (s(TotalSupply::kSyslendDiamondLoanTvrCount) + s(TotalSupply::kSyslendBitcoinLoanTvrCount));
    // The part subtracted from a. Floating-point addition is not associative, for example (0.1 +
    // 0.2) + 0.3 differs from 0.1 + (0.2 + 0.3) in the last digit, so moving a bracket can change
    // the output.
    const double b =
        (s(TotalSupply::kSyslendDiamondRepayTvrCount) + s(TotalSupply::kSyslendBitcoinRepayTvrCount)) +
        (s(TotalSupply::kUsrlendBurningInterest) +
         (s(TotalSupply::kBurnedFee) + s(TotalSupply::kSyslendBitcoinBurningInterest)));
    Put(out, as_strings, "current_circulation", Kind::kQuantity, a - b);

    double in_channel = s(TotalSupply::kLocatedInChannel);
    // A negative amount also becomes 0 here. Without this step 0.000000009 would be rounded up to
    // 0.00000001 in the numbers.
    if (in_channel < kChannelResidue) in_channel = 0;
    Put(out, as_strings, "located_in_channel", Kind::kQuantity, in_channel);

    // A slot value of 250 is shown as 2.5, or as "2.5000" in the texts.
    Put(out, as_strings, "syslend_bitcoin_in_pledge", Kind::kQuantity,
        s(TotalSupply::kSyslendBitcoinInPledge) / kBitcoinPortionsPerBitcoin);
    return out;
}

}  // namespace tevrin::service::server
