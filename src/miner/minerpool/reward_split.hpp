// The mining pool's reward arithmetic: the third of a found block's reward net of the pool's fee, each
// address's share of the other two thirds by the worth of its work, and which confirmed totals are large
// and old enough to pay out. Pure functions on integers, called by the settlement and transfer tasks.
#pragma once

#include <gmpxx.h>

#include <cstdint>

namespace tevrin::miner::minerpool {

inline constexpr int64_t kRewardUnitsPerCoin = 100000000;  // the accounting's 10^-8 coin per coin
inline constexpr int64_t kFeeScale = 10000;                // the kept fraction in ten-thousandths
inline constexpr uint8_t kRewardAmountUnit = 240;          // base-unit exponent of one accounting unit

// Payout thresholds, in 10^-8 coin, and the blocks that must pass since the last payment.
inline constexpr uint64_t kPayAlwaysAbove = 200000000;   // 2 coins
inline constexpr uint64_t kPayAfter100Above = 20000000;  // 0.2 coin
inline constexpr uint64_t kPayAfter1000Above = 2000000;  // 0.02 coin
inline constexpr uint64_t kPayWaitShort = 100;           // blocks
inline constexpr uint64_t kPayWaitLong = 1000;           // blocks

// (1 - fee) × 10,000 in double precision, truncated: 0.33 keeps 6,699.
int64_t KeptFeeScale(double fee_percentage);

// T, one third of the block reward of `coins` whole coins net of the fee, in 10^-8 coin.
int64_t NetRewardThird(uint8_t coins, double fee_percentage);

// The share of 2T for work `worth` out of `total` (> 0): the ratio in 10^-8 steps, rounded down, then
// times 2T and rounded towards zero.
int64_t WorkShare(const mpz_class& worth, const mpz_class& total, int64_t third);

// Whether a deserved total is paid at `height`, with `prev_height` the height of the last payment.
bool ShouldTransfer(uint64_t deserved, uint64_t prev_height, uint64_t height);

}  // namespace tevrin::miner::minerpool
