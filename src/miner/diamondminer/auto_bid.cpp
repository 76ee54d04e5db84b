/*
 * Decides the next automatic bid from its arguments alone, without touching the pool or any shared
 * state. PlanAutoBid rules out the cases in which no bid is due and leaves the amount to
 * PlanBidFee. Returning the untouched plan means kNothing.
 */
#include "miner/diamondminer/auto_bid.hpp"

#include <algorithm>

#include "core/transactions/diamond_create_checkout.hpp"

namespace tevrin::miner::diamondminer {

using core::fields::Amount;
using Step = AutoBidPlan::Step;

AutoBidPlan PlanBidFee(const Amount& leading_fee, const Amount& margin, const Amount& max) {
    AutoBidPlan plan;
    core::sys::Result<Amount> sum = leading_fee.Add(margin);
    if (!sum.ok()) {
        plan.step = Step::kFailed;
        plan.error = sum.error().text();
        return plan;
    }
    Amount fee = *sum;
    if (auto compressed = fee.CompressForMainNumLen(kBidFeeDigits, true); compressed.ok()) {
        fee = compressed->first;
    }
    // The maximum is held against the leader's fee, not the sum: with leader 95, margin 10 and
    // maximum 100 the sum 105 is cut to 100 and still bids, while a leader at 101 gets no bid.
    if (max.LessThan(leading_fee)) return plan;
    if (max.LessThan(fee)) fee = max;
    plan.step = Step::kBid;
    plan.fee = fee;
    return plan;
}

AutoBidPlan PlanAutoBid(const DiamondMinerConfig& config, const core::interfaces::Transaction* leading,
                        const core::interfaces::Transaction* current) {
    AutoBidPlan plan;
    if (leading == nullptr) return plan;
    const core::fields::Bytes21 leader = leading->GetAddress();
    const auto& ignored = config.AutoBidIgnoreAddresses;
    // Tested before the own transaction, so that a run can be stopped even when the miner has
    // nothing pending.
    if (leader == config.FeeAccount.Address ||
        std::find(ignored.begin(), ignored.end(), leader) != ignored.end()) {
        if (!config.Continued) plan.step = Step::kStopRun;
        return plan;
    }
    if (current == nullptr) return plan;
    const auto* own = core::transactions::CheckoutAction_4_DiamondCreateFromTx(*current);
    const auto* theirs = core::transactions::CheckoutAction_4_DiamondCreateFromTx(*leading);
    if (own == nullptr || theirs == nullptr) return plan;
    if (own->Number.value != theirs->Number.value) {
        plan.step = Step::kForgetCurrent;
        return plan;
    }
    return PlanBidFee(leading->GetFee(), config.AutoBidMarginFee, config.AutoBidMaxFee);
}

}  // namespace tevrin::miner::diamondminer
