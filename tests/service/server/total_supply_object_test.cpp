/*
 * Checks how a TotalSupply record is turned into the supply reply, either as numbers or as texts.
 * A flag picks the form, and only the matching map of the result is filled. The first test fixes
 * the set of keys, which stays the same whatever slots are marked. The second sets a few slots at
 * a time and follows one key through both forms, covering truncation, rounding, scaling and the
 * derived circulation.
 */
#include "service/server/total_supply_object.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

namespace tevrin::service::server {
namespace {

using core::stores::TotalSupply;

// The complete key set, compared for equality, so an added, dropped or renamed key fails the test.
// current_circulation is computed from other slots.
const std::set<std::string> kAllKeys = {"minted_diamond",
                                        "transferred_bitcoin",
                                        "syslend_diamond_in_pledge",
                                        "syslend_bitcoin_in_pledge",
                                        "usrlend_mortgage_diamond_count",
                                        "usrlend_mortgage_bitcoin_count",
                                        "usrlend_loan_tvr_count",
                                        "block_reward",
                                        "channel_interest",
                                        "btcmove_subsidy",
                                        "syslend_diamond_loan_tvr_count",
                                        "syslend_diamond_repay_tvr_count",
                                        "syslend_bitcoin_loan_tvr_count",
                                        "syslend_bitcoin_repay_tvr_count",
                                        "burned_fee",
                                        "syslend_bitcoin_burning_interest",
                                        "usrlend_burning_interest",
                                        "current_circulation",
                                        "located_in_channel",
                                        "channel_of_opening"};

// A template because the numbers and texts maps hold different value types; only the keys are
// compared.
template <typename Map>
std::set<std::string> Keys(const Map& m) {
    std::set<std::string> out;
    for (const auto& [k, v] : m) out.insert(k);
    return out;
}

TEST(TotalSupplyObjectTest, UnmarkedSlotsRenderAsZeroInTheAskedFormOnly) {
    TotalSupply record;
    record.Set(TotalSupply::kBlockReward, 5);
    record.Set(TotalSupply::kLocatedSatoshiInChannel, 9);  // not shown
    TotalSupply unmarked;
    const TotalSupplyObject numbers = RenderTotalSupplyObject(unmarked, false);
    const TotalSupplyObject texts = RenderTotalSupplyObject(unmarked, true);
    EXPECT_EQ(Keys(numbers.numbers), kAllKeys);
    EXPECT_TRUE(numbers.texts.empty());
    EXPECT_EQ(Keys(texts.texts), kAllKeys);
    EXPECT_TRUE(texts.numbers.empty());
    for (const auto& [key, value] : texts.texts) EXPECT_EQ(value, "0") << key;
    for (const auto& [key, value] : numbers.numbers) {
        // The value is a variant, so the zero is built in whichever type it holds. The init
        // capture is there because a structured binding cannot be captured directly before C++20.
        std::visit([&key = key](auto v) { EXPECT_EQ(v, decltype(v){0}) << key; }, value);
    }
    EXPECT_EQ(Keys(RenderTotalSupplyObject(record, false).numbers), kAllKeys);
}

TEST(TotalSupplyObjectTest, CountsQuantitiesAndDerivedKeys) {
    struct Case {
        std::vector<std::pair<size_t, double>> slots;
        const char* key;
        // Variants compare equal only if they hold the same alternative, so uint64_t{7} here also
        // requires a count to be an integer and not 7.0.
        SupplyNumber number;
        const char* text;
    };
    // Counts drop their fraction, 7.9 giving 7. For burned_fee, 0.123456789 is rounded to eight
    // decimals as a number and to four as text, and whole amounts print without a fraction. A tiny
    // negative interest keeps its sign as "-0", yet located_in_channel turns -3.0 into 0. The
    // bitcoin pledge is divided by 100, so 250 gives 2.5. In the long case the additions make 135
    // and the deductions 12.75, leaving 122.25. In the last one, adding 1 + 1 first would give
    // 1e16 + 2, so the order of the additions must not change.
    const std::vector<Case> cases = {
        {{{TotalSupply::kMintedDiamond, 7.9}}, "minted_diamond", uint64_t{7}, "7"},
        {{{TotalSupply::kUsrlendMortgageBitcoinCount, 4e9}},
         "usrlend_mortgage_bitcoin_count",
         uint64_t{4000000000},
         "4000000000"},
        {{{TotalSupply::kBlockReward, 3}}, "block_reward", 3.0, "3"},
        {{{TotalSupply::kBlockReward, 12.5}}, "block_reward", 12.5, "12.5000"},
        {{{TotalSupply::kBurnedFee, 1234.56789}}, "burned_fee", 1234.56789, "1234.5679"},
        {{{TotalSupply::kBurnedFee, 0.123456789}}, "burned_fee", 0.12345679, "0.1235"},
        {{{TotalSupply::kChannelInterest, -0.00001}}, "channel_interest", -0.00001, "-0"},
        {{{TotalSupply::kLocatedInChannel, 0.000000005}}, "located_in_channel", 0.0, "0"},
        {{{TotalSupply::kLocatedInChannel, -3.0}}, "located_in_channel", 0.0, "0"},
        {{{TotalSupply::kLocatedInChannel, 2.25}}, "located_in_channel", 2.25, "2.2500"},
        {{{TotalSupply::kSyslendBitcoinInPledge, 250}}, "syslend_bitcoin_in_pledge", 2.5, "2.5000"},
        // Rewards, interest, subsidies and lent coins less repaid, burned interest and burned fees.
        {{{TotalSupply::kBlockReward, 100},
          {TotalSupply::kChannelInterest, 2},
          {TotalSupply::kBtcmoveSubsidy, 3},
          {TotalSupply::kSyslendDiamondLoanTvrCount, 10},
          {TotalSupply::kSyslendBitcoinLoanTvrCount, 20},
          {TotalSupply::kSyslendDiamondRepayTvrCount, 5},
          {TotalSupply::kSyslendBitcoinRepayTvrCount, 6},
          {TotalSupply::kUsrlendBurningInterest, 1},
          {TotalSupply::kBurnedFee, 0.5},
          {TotalSupply::kSyslendBitcoinBurningInterest, 0.25}},
         "current_circulation",
         122.25,
         "122.2500"},
        // Rounded step by step: each +1 on 1e16 is lost, as (s2 + s3) + s4 gives it.
        {{{TotalSupply::kBlockReward, 1e16},
          {TotalSupply::kChannelInterest, 1},
          {TotalSupply::kBtcmoveSubsidy, 1}},
         "current_circulation",
         1e16,
         "10000000000000000"},
    };
    for (const Case& c : cases) {
        TotalSupply record;
        // The record is new for each case, so slots not listed stay unmarked and count as zero in
        // the circulation.
        for (const auto& [slot, value] : c.slots) record.Set(slot, value);
        const TotalSupplyObject numbers = RenderTotalSupplyObject(record, false);
        const TotalSupplyObject texts = RenderTotalSupplyObject(record, true);
        // Stops here if the key is missing, since at() below would throw.
        ASSERT_TRUE(numbers.numbers.count(c.key)) << c.key;
        // An exact comparison with no tolerance: the rounded amount has to be the very double that
        // the literal denotes.
        EXPECT_EQ(numbers.numbers.at(c.key), c.number) << c.key << " " << c.text;
        EXPECT_EQ(texts.texts.at(c.key), c.text) << c.key;
    }
}

}  // namespace
}  // namespace tevrin::service::server
