#include "node/p2pv2/frame_budget.hpp"

#include <algorithm>

namespace tevrin::node::p2pv2 {

FrameBudget::FrameBudget(uint32_t burst, uint32_t per_second, uint32_t strikes_max, Clock::time_point now)
    : burst_(burst),
      per_second_(std::max<uint32_t>(per_second, 1)),
      strikes_max_(strikes_max),
      units_(burst),
      last_(now) {}

FrameBudget::Verdict FrameBudget::Spend(uint32_t cost, Clock::time_point now) {
    const double elapsed = std::chrono::duration<double>(now - last_).count();
    last_ = now;
    units_ = std::min(burst_, units_ + std::max(0.0, elapsed) * per_second_);
    Verdict verdict;
    if (units_ >= cost) {
        units_ -= cost;
        strikes_ = std::max(0.0, strikes_ - cost);
        return verdict;
    }
    strikes_ += cost;
    if (strikes_ > strikes_max_) {
        verdict.drop = true;
        return verdict;
    }
    units_ -= cost;
    verdict.wait =
        std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(-units_ / per_second_));
    return verdict;
}

}  // namespace tevrin::node::p2pv2
