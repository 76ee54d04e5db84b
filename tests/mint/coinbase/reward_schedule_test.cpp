// The reward schedule at the edges of every step.
#include "mint/coinbase/reward_schedule.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace tevrin::mint::coinbase {
namespace {

TEST(RewardSchedule, StepEdges) {
    struct Case {
        uint64_t height;
        int coins;
    };
    // Pairs such as 199999 and 200000 pin the last height of one step and the first of the next,
    // which already pays the new number. The rest rises to 8, falls back to 1, and must stay there
    // up to the largest height.
    const std::vector<Case> cases = {
        {0, 1},       {99999, 1},   {100000, 1},  {199999, 1},  {200000, 2},  {299999, 2},  {300000, 3},
        {399999, 3},  {400000, 5},  {499999, 5},  {500000, 8},  {599999, 8},  {600000, 8},  {600001, 8},
        {1599999, 8}, {1600000, 5}, {2599999, 5}, {2600000, 3}, {3599999, 3}, {3600000, 2}, {4599999, 2},
        {4600000, 1}, {5599999, 1}, {5600000, 1}, {6599999, 1}, {6600000, 1}, {6600001, 1}, {UINT64_MAX, 1},
    };
    for (const Case& c : cases) EXPECT_EQ(BlockCoinBaseRewardNumber(c.height), c.coins) << c.height;
}

}  // namespace
}  // namespace tevrin::mint::coinbase
