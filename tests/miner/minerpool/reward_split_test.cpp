// The pool's reward arithmetic against the worked numbers: the net third, the shares of the work, and
// which deserved totals are paid at which height.
#include "miner/minerpool/reward_split.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace tevrin::miner::minerpool {
namespace {

TEST(RewardSplit, KeptFractionAndNetThird) {
    struct Case {
        double fee;
        uint8_t coins;
        int64_t kept;
        int64_t third;
    };
    const std::vector<Case> cases = {
        {0.2, 1, 8000, 26666666},
        {0.33, 1, 6699, 22330000},  // 0.67 × 10,000 is just below 6,700 in double
                                    // precision
        {0.0, 1, 10000, 33333333},
        {0.2, 8, 8000, 213333333},
        {0.2, 255, 8000, 6800000000},
        {0.99999, 1, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(KeptFeeScale(c.fee), c.kept) << c.fee;
        EXPECT_EQ(NetRewardThird(c.coins, c.fee), c.third) << c.fee << " " << int{c.coins};
    }
}

TEST(RewardSplit, SharesOfTheWork) {
    const int64_t third = NetRewardThird(1, 0.2);
    struct Case {
        mpz_class worth;
        mpz_class total;
        int64_t share;
    };
    const std::vector<Case> cases = {
        {1000, 1000, 53333332},  // a lone address takes all of 2T
        {500, 1000, 26666666},   // two equal halves
        {0, 1000, 0},            // no work, no share
        {1, 3, 17777777},        // the ratio is cut to 33,333,333 before it is applied
        {mpz_class("340282366920938463463374607431768211456"),
         mpz_class("680564733841876926926749214863536422912"), 26666666},  // worths far beyond 64 bits
        {5, 0, 0},  // a period without worth shares nothing
    };
    for (const Case& c : cases)
        EXPECT_EQ(WorkShare(c.worth, c.total, third), c.share)
            << c.worth.get_str() << "/" << c.total.get_str();
    // The finder of a lone period is credited its share plus T.
    EXPECT_EQ(WorkShare(7, 7, third) + third, 79999998);
}

TEST(RewardSplit, WhoIsPaidWhen) {
    struct Case {
        uint64_t deserved;
        uint64_t prev;
        uint64_t height;
        bool paid;
    };
    const std::vector<Case> cases = {
        {200000001, 1000, 1000, true},   // more than 2 coins: always
        {200000000, 1000, 1100, false},  // exactly 2 coins waits for more than 100 blocks
        {200000000, 1000, 1101, true},  {20000001, 1000, 1101, true},
        {20000000, 1000, 1101, false},  // exactly 0.2 coin waits for more than 1000 blocks
        {20000000, 1000, 2000, false},  {20000000, 1000, 2001, true},
        {2000001, 0, 1001, true},       {2000000, 0, 1000000, false},  // 0.02 coin or less: never
        {0, 0, 1000000, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ShouldTransfer(c.deserved, c.prev, c.height), c.paid)
            << c.deserved << " " << c.prev << " " << c.height;
}

}  // namespace
}  // namespace tevrin::miner::minerpool
