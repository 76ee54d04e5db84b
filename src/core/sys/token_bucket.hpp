// Units that fill at a fixed rate up to a burst, against a clock the caller passes: the rate budget of
// a connection's frames and of the lines printed about a peer. Not thread-safe: its owner serialises
// the calls.
#pragma once

#include <algorithm>
#include <chrono>

namespace tevrin::core::sys {

class TokenBucket {
  public:
    using Clock = std::chrono::steady_clock;

    // Starts full.
    TokenBucket(double burst, double per_second, Clock::time_point now)
        : burst_(burst), per_second_(per_second), units_(burst), last_(now) {}

    // Adds what the time since the last call earned, up to the burst; gives the units held now. A
    // clock that went back earns nothing.
    double Refill(Clock::time_point now) {
        const double elapsed = std::chrono::duration<double>(now - last_).count();
        last_ = now;
        units_ = std::min(burst_, units_ + std::max(0.0, elapsed) * per_second_);
        return units_;
    }

    // Takes the units, going below zero by what is still owed; gives what is left.
    double Take(double units) { return units_ -= units; }

    double PerSecond() const { return per_second_; }

  private:
    const double burst_;
    const double per_second_;
    double units_;
    Clock::time_point last_;
};

}  // namespace tevrin::core::sys
