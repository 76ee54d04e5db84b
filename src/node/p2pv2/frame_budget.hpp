// The rate at which one connection's frames are taken: a bucket of units that fills at a fixed rate up
// to a burst. A frame the bucket cannot pay for waits until it can; a connection that keeps its frames
// waiting (it sends faster than the rate, for long) is to be dropped. Owned by the connection's reader,
// which alone calls it; the clock comes as an argument.
#pragma once

#include <chrono>
#include <cstdint>

#include "core/sys/token_bucket.hpp"

namespace tevrin::node::p2pv2 {

class FrameBudget {
  public:
    using Clock = std::chrono::steady_clock;

    // `burst` and `per_second` in units (at least 1 a second); `strikes_max` in units waited for.
    FrameBudget(uint32_t burst, uint32_t per_second, uint32_t strikes_max, Clock::time_point now);

    struct Verdict {
        Clock::duration wait{0};  // before the frame may be handled
        bool drop = false;        // the connection keeps flooding: end it
    };
    // Takes the cost of one frame. A frame paid from what was saved up also wipes out as many units of
    // earlier waits.
    Verdict Spend(uint32_t cost, Clock::time_point now);

  private:
    core::sys::TokenBucket units_;  // may go below zero by what the waiting frame still owes
    const double strikes_max_;
    double strikes_ = 0;  // units of frames that had to wait, less those paid at once since
};

}  // namespace tevrin::node::p2pv2
