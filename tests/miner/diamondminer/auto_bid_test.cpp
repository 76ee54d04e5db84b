/*
 * Checks the two planning functions behind the automatic bid, without a miner or a pool.
 * PlanBidFee turns the leader's fee, the margin and the maximum into a fee, while PlanAutoBid
 * first decides from the leading and the own transaction whether to bid at all. Both answer with a
 * plan whose step says what to do, and the tables compare the step and then the fee or the error.
 */
#include "miner/diamondminer/auto_bid.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/block_builder.hpp"
#include "support/keys.hpp"
#include "support/pool_transactions.hpp"

namespace tevrin::miner::diamondminer {
namespace {

using core::fields::Amount;
using core::interfaces::TransactionPtr;
using Step = AutoBidPlan::Step;

// A text that does not parse fails the test and gives an empty amount, so the result is not read
// from an error.
Amount Fin(std::string_view text) {
    auto amount = core::fields::NewAmountFromFinString(text);
    EXPECT_TRUE(amount.ok()) << text;
    return amount.ok() ? *amount : Amount{};
}

// The largest amount the wire form holds: 127 numeral bytes at the highest unit.
Amount Largest() {
    Amount a;
    a.Unit = 255;
    // Has to agree with the length of the numeral assigned below.
    a.Dist = 127;
    a.Numeral.assign(127, 0xFF);
    return a;
}

// Turns a step into a word so that a failed comparison prints something readable.
std::string StepName(Step step) {
    switch (step) {
        case Step::kNothing:
            return "nothing";
        case Step::kStopRun:
            return "stop run";
        case Step::kForgetCurrent:
            return "forget current";
        case Step::kBid:
            return "bid";
        case Step::kFailed:
            return "failed";
    }
    // Reached just for a value outside the enumerators, since the switch returns for those it
    // lists.
    return "?";
}

// Covers the sum of leader and margin, its shortening to four digits, and the cap at the maximum.
TEST(AutoBid, FeeRules) {
    struct Case {
        std::string name;
        Amount leading;
        std::string margin;
        std::string max;
        Step step;
        std::string fee_or_error;
    };
    // In units of 244 the first case is 5 + 100 = 105. In the second, 12,345 + 1 = 12,346 rounds
    // up to 1,235:245. In the third, 99,991:246 rounds up to 10,000:247, which equals ㄜ10:250. The
    // last leader is also far above the maximum, yet a failure is expected, so the overflow of the
    // sum takes precedence over leaving the leader alone.
    const std::vector<Case> cases = {
        {"leader plus margin, short enough already", Fin("ㄜ5:244"), "ㄜ1:246", "ㄜ10:250", Step::kBid,
         "ㄜ105:244"},
        {"cut to four digits rounding up", Fin("ㄜ12,345:244"), "ㄜ1:244", "ㄜ10:250", Step::kBid,
         "ㄜ1,235:245"},
        {"the compressed sum passes the maximum: the maximum", Fin("ㄜ9,999:247"), "ㄜ1:246", "ㄜ10:250",
         Step::kBid, "ㄜ10:250"},
        {"a leader at the maximum is met at the maximum", Fin("ㄜ10:250"), "ㄜ1:246", "ㄜ10:250", Step::kBid,
         "ㄜ10:250"},
        {"a leader above the maximum is not chased", Fin("ㄜ10,001:247"), "ㄜ1:246", "ㄜ10:250",
         Step::kNothing, ""},
        {"a sum that no amount holds", Largest(), "ㄜ1:246", "ㄜ10:250", Step::kFailed, "Amount too big"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const AutoBidPlan plan = PlanBidFee(c.leading, Fin(c.margin), Fin(c.max));
        EXPECT_EQ(StepName(plan.step), StepName(c.step));
        if (plan.step == Step::kBid) {
            // Compared by value, because the same amount can be written with different units.
            EXPECT_EQ(plan.fee.GetValue(), Fin(c.fee_or_error).GetValue()) << plan.fee.ToFinString();
        } else {
            // A plan that does nothing must leave the error empty as well.
            EXPECT_EQ(plan.error, c.fee_or_error);
        }
    }
}

// Both configurations share the accounts and fees and differ in Continued alone, which decides
// between stopping the run and doing nothing when no bid is needed.
TEST(AutoBid, WhomToBidAgainst) {
    const int own = 0, ignored = 2, rival = 1;
    DiamondMinerConfig config;
    config.FeeAccount = testing::CachedAccount(own);
    config.AutoBidIgnoreAddresses = {testing::TestAddress(ignored)};
    config.AutoBidMarginFee = Fin("ㄜ1:246");
    config.AutoBidMaxFee = Fin("ㄜ10:250");
    DiamondMinerConfig continued = config;
    continued.Continued = true;

    auto diamond = [](int from, uint32_t number, const char* fee) -> TransactionPtr {
        return testing::SignedDiamondCreate(from, number, "WTYUIA", 7, Fin(fee), testing::kTestTimestamp);
    };
    const TransactionPtr mine = diamond(own, 12, "ㄜ4:244");
    const TransactionPtr rivals = diamond(rival, 12, "ㄜ5:244");
    const TransactionPtr rivals_next = diamond(rival, 13, "ㄜ5:244");
    const TransactionPtr transfer =
        testing::SignedTransfer(own, rival, 1, Fin("ㄜ4:244"), testing::kTestTimestamp);

    struct Case {
        std::string name;
        const DiamondMinerConfig* config;
        TransactionPtr leading;
        TransactionPtr current;
        Step step;
        std::string fee;
    };
    // The own fee of ㄜ4:244 plays no part in the bid: it is the rival's 5 plus the margin of 100,
    // in units of 244.
    const std::vector<Case> cases = {
        {"no diamond pooled", &config, nullptr, mine, Step::kNothing, ""},
        {"leading with its own", &config, diamond(own, 12, "ㄜ6:244"), mine, Step::kStopRun, ""},
        {"leading with its own, mining goes on", &continued, diamond(own, 12, "ㄜ6:244"), mine,
         Step::kNothing, ""},
        {"an ignored leader", &config, diamond(ignored, 12, "ㄜ6:244"), mine, Step::kStopRun, ""},
        {"an ignored leader, mining goes on", &continued, diamond(ignored, 12, "ㄜ6:244"), mine,
         Step::kNothing, ""},
        {"nothing of its own pooled", &config, rivals, nullptr, Step::kNothing, ""},
        {"its own holds no diamond", &config, rivals, transfer, Step::kNothing, ""},
        {"the leader is after another number", &config, rivals_next, mine, Step::kForgetCurrent, ""},
        {"a rival for the same number", &config, rivals, mine, Step::kBid, "ㄜ105:244"},
        {"a rival for the same number, mining goes on", &continued, rivals, mine, Step::kBid, "ㄜ105:244"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const AutoBidPlan plan = PlanAutoBid(*c.config, c.leading.get(), c.current.get());
        EXPECT_EQ(StepName(plan.step), StepName(c.step));
        // The text is compared here, so the unit of the planned fee counts too; steps other than a
        // bid expect an empty text.
        EXPECT_EQ(plan.step == Step::kBid ? plan.fee.ToFinString() : "", c.fee);
    }
}

}  // namespace
}  // namespace tevrin::miner::diamondminer
