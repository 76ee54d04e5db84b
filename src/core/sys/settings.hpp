// Process-wide settings, written once by start-up before any component exists and only read afterwards.
// Tests may change them between cases (single-threaded); nothing else writes them.
#pragma once

#include <atomic>
#include <cstdint>

namespace tevrin::core::sys {

inline constexpr uint64_t kDefaultRetargetInterval = 288;  // blocks
inline constexpr uint64_t kDefaultTargetBlockTime = 300;   // seconds

struct Settings {
    // Enables the development-only action kinds and relaxes several rules.
    std::atomic<bool> development{false};
    std::atomic<uint64_t> retarget_interval{kDefaultRetargetInterval};  // blocks
    std::atomic<uint64_t> target_block_time{kDefaultTargetBlockTime};   // seconds
};

Settings& GlobalSettings();

inline bool IsDevelopment() { return GlobalSettings().development.load(std::memory_order_relaxed); }
inline uint64_t RetargetInterval() { return GlobalSettings().retarget_interval.load(std::memory_order_relaxed); }
inline uint64_t TargetBlockTime() { return GlobalSettings().target_block_time.load(std::memory_order_relaxed); }

}  // namespace tevrin::core::sys
