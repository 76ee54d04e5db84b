/*
 * Tells the time in whole seconds from the system clock, unless a flag shared by all threads
 * switches it to a stored value.
 */
#include "core/sys/clock.hpp"

#include <atomic>
#include <chrono>

namespace tevrin::core::sys {
namespace {

std::atomic<bool> fixed_set{false};
std::atomic<int64_t> fixed_seconds{0};

}  // namespace

int64_t UnixNow() {
    if (fixed_set.load(std::memory_order_acquire)) return fixed_seconds.load(std::memory_order_relaxed);
    const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
    return std::chrono::duration_cast<std::chrono::seconds>(since_epoch).count();
}

void SetUnixNowForTests(int64_t seconds) {
    fixed_seconds.store(seconds, std::memory_order_relaxed);
    // Set after the value: this release pairs with the acquire in UnixNow, so a thread that sees
    // the flag also sees these seconds.
    fixed_set.store(true, std::memory_order_release);
}

void ClearUnixNowForTests() { fixed_set.store(false, std::memory_order_release); }

}  // namespace tevrin::core::sys
