#include "mint/coinbase/reward_schedule.hpp"

#include <array>

namespace tevrin::mint::coinbase {
namespace {

// The reward rises by 100000-block steps up to height 599999...
constexpr uint64_t kRiseStep = 100000;                        // blocks
constexpr std::array<uint8_t, 6> kRise = {1, 1, 2, 3, 5, 8};  // coins
// ...then falls by 1000000-block steps from height 600000 to 6599999, and stays at one coin after.
constexpr uint64_t kFallStart = 600000;                               // height
constexpr uint64_t kFallStep = 1000000;                               // blocks
constexpr std::array<uint8_t, 6> kFall = {8, 5, 3, 2, 1, 1};          // coins
constexpr uint64_t kFallEnd = kFallStart + kFallStep * kFall.size();  // height
constexpr uint8_t kTail = 1;                                          // coins

}  // namespace

uint8_t BlockCoinBaseRewardNumber(uint64_t height) {
    if (height < kFallStart) return kRise[height / kRiseStep];
    if (height < kFallEnd) return kFall[(height - kFallStart) / kFallStep];
    return kTail;
}

}  // namespace tevrin::mint::coinbase
