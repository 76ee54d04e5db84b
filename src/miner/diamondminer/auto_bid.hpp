// The automatic bid's decision: given the pool's leading diamond-create transaction and the miner's
// own pending one, whether to do nothing, stop the current mining run, forget the own transaction, or
// raise its fee, and to what. Pure functions over values; called by the diamond miner's bid task.
#pragma once

#include <string>

#include "core/fields/amount.hpp"
#include "core/interfaces/transaction.hpp"
#include "miner/diamondminer/diamond_miner_config.hpp"

namespace tevrin::miner::diamondminer {

inline constexpr int kBidFeeDigits = 4;  // significant decimal digits of a raised fee

struct AutoBidPlan {
    enum class Step {
        kNothing,        // no bid this time
        kStopRun,        // the leader is the miner's own or ignored and mining does not continue
        kForgetCurrent,  // the own transaction is for another number than the leader's
        kBid,            // raise the own transaction's fee to `fee`
        kFailed,         // the new fee could not be computed: `error`
    };
    Step step = Step::kNothing;
    core::fields::Amount fee;
    std::string error;
};

// The fee rule alone: leading fee + margin, cut to 4 significant digits rounding up when that works,
// and never above the maximum. Nothing (kNothing) when the leader already pays more than the maximum;
// kFailed with the sum's error.
AutoBidPlan PlanBidFee(const core::fields::Amount& leading_fee, const core::fields::Amount& margin,
                       const core::fields::Amount& max);

// The whole decision. `leading` is the pool's first diamond-create transaction (null when none);
// `current` the miner's own pending one (null when none).
AutoBidPlan PlanAutoBid(const DiamondMinerConfig& config, const core::interfaces::Transaction* leading,
                        const core::interfaces::Transaction* current);

}  // namespace tevrin::miner::diamondminer
