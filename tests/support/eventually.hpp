// Bounded waits for what other threads do: polls a condition until it holds or the time is up. Called
// from the test thread.
#pragma once

#include <chrono>
#include <thread>

namespace tevrin::testing {

// True as soon as `done()` holds; false when it still does not after `wait`.
template <typename F>
bool Eventually(F done, std::chrono::milliseconds wait = std::chrono::seconds(5)) {
    const auto until = std::chrono::steady_clock::now() + wait;
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return done();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace tevrin::testing
