#include "node/p2pv2/frame_budget.hpp"

#include <gtest/gtest.h>

namespace tevrin::node::p2pv2 {
namespace {

using namespace std::chrono_literals;

TEST(FrameBudget, SavedUpUnitsPassAtOnceThenFramesWaitThenAFloodIsDropped) {
    auto now = FrameBudget::Clock::now();
    FrameBudget budget(10, 10, 10, now);
    for (int i = 0; i < 10; ++i) {
        FrameBudget::Verdict v = budget.Spend(1, now);
        EXPECT_EQ(v.wait, FrameBudget::Clock::duration(0)) << i;
        EXPECT_FALSE(v.drop);
    }
    // Each further frame waits for its unit; the reader sleeps that long before the next one.
    for (int i = 0; i < 10; ++i) {
        FrameBudget::Verdict v = budget.Spend(1, now);
        EXPECT_FALSE(v.drop) << i;
        EXPECT_NEAR(std::chrono::duration<double>(v.wait).count(), 0.1, 1e-6) << i;
        now += v.wait;
    }
    EXPECT_TRUE(budget.Spend(1, now).drop);
}

TEST(FrameBudget, QuietTimeRefillsUpToTheBurstAndFramesPaidAtOncePayOffEarlierWaits) {
    auto now = FrameBudget::Clock::now();
    FrameBudget budget(10, 10, 25, now);
    FrameBudget::Verdict v = budget.Spend(20, now);  // a frame dearer than the burst waits for the rest
    EXPECT_FALSE(v.drop);
    EXPECT_NEAR(std::chrono::duration<double>(v.wait).count(), 1.0, 1e-6);
    now += 1h;  // refilled to the burst, no further
    for (int i = 0; i < 5; ++i) EXPECT_EQ(budget.Spend(2, now).wait, FrameBudget::Clock::duration(0)) << i;
    FrameBudget::Verdict empty = budget.Spend(1, now);
    EXPECT_GT(empty.wait, FrameBudget::Clock::duration(0));
    // Of the 21 units waited for, the 10 paid at once took off 10; with the 11 left, a frame that a
    // fresh budget lets wait ends this one.
    now += 1h;
    EXPECT_TRUE(budget.Spend(25, now).drop);
    FrameBudget fresh(10, 10, 25, now);
    EXPECT_FALSE(fresh.Spend(25, now).drop);
}

}  // namespace
}  // namespace tevrin::node::p2pv2
