/*
 * Multiplies before dividing and drops fractions at each step, so the finder's third and all
 * shares together can fall slightly short of the net reward.
 */
#include "miner/minerpool/reward_split.hpp"

namespace tevrin::miner::minerpool {

int64_t KeptFeeScale(double fee_percentage) {
    return static_cast<int64_t>((1 - fee_percentage) * static_cast<double>(kFeeScale));
}

int64_t NetRewardThird(uint8_t coins, double fee_percentage) {
    // 1 coin at fee 0.33: 6,699 × 10^8 / 10,000 = 66,990,000, a third of which is 22,330,000.
    return ((int64_t{coins} * KeptFeeScale(fee_percentage) * kRewardUnitsPerCoin) / kFeeScale) / 3;
}

int64_t WorkShare(const mpz_class& worth, const mpz_class& total, int64_t third) {
    if (total <= 0) return 0;
    mpz_class ratio = worth * kRewardUnitsPerCoin;
    mpz_fdiv_q(ratio.get_mpz_t(), ratio.get_mpz_t(), total.get_mpz_t());
    const int64_t q = ratio.get_si();  // 0 to 10^8, since worth <= total
    return q * 2 * third / kRewardUnitsPerCoin;
}

// Bounds are strict: 0.5 coin last paid at 1000 is due from 1101.
bool ShouldTransfer(uint64_t deserved, uint64_t prev_height, uint64_t height) {
    if (deserved > kPayAlwaysAbove) return true;
    if (deserved > kPayAfter100Above) return height > prev_height + kPayWaitShort;
    if (deserved > kPayAfter1000Above) return height > prev_height + kPayWaitLong;
    return false;
}

}  // namespace tevrin::miner::minerpool
