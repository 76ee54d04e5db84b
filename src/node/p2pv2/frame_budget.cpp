/*
 * Paces one connection's frames, paying each from saved units and turning a shortfall into a wait
 * or a drop.
 */
#include "node/p2pv2/frame_budget.hpp"

#include <algorithm>

namespace tevrin::node::p2pv2 {

FrameBudget::FrameBudget(uint32_t burst, uint32_t per_second, uint32_t strikes_max, Clock::time_point now)
    : units_(burst, std::max<uint32_t>(per_second, 1), now), strikes_max_(strikes_max) {}

FrameBudget::Verdict FrameBudget::Spend(uint32_t cost, Clock::time_point now) {
    Verdict verdict;
    if (units_.Refill(now) >= cost) {
        units_.Take(cost);
        strikes_ = std::max(0.0, strikes_ - cost);
        return verdict;
    }
    strikes_ += cost;
    if (strikes_ > strikes_max_) {
        verdict.drop = true;
        return verdict;
    }
    // With 20 units left, a cost of 50 leaves 30 owed; at 10 a second the wait is 3 seconds.
    const double owed = -units_.Take(cost);
    verdict.wait =
        std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(owed / units_.PerSecond()));
    return verdict;
}

}  // namespace tevrin::node::p2pv2
