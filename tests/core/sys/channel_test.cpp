/*
 * Exercises a bounded queue between threads and a feed that copies each value to its subscribers.
 * A full queue makes Send wait until a receive frees a place, and closing ends that wait while
 * leaving queued values readable. The feed reports how many channels took a value and forgets
 * closed ones as it sends.
 */
#include "core/sys/channel.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "core/sys/feed.hpp"

namespace tevrin::core::sys {
namespace {

TEST(Channel, BoundedSendWaitsForReceiver) {
    Channel<int> ch(2);
    EXPECT_TRUE(ch.TrySend(1));
    EXPECT_TRUE(ch.TrySend(2));
    EXPECT_FALSE(ch.TrySend(3));  // full
    std::atomic<bool> sent{false};
    std::thread sender([&] {
        ch.Send(3);
        sent = true;
    });
    // Leaves the sender time to reach the full queue and wait there.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(sent.load());
    EXPECT_EQ(ch.Receive(), 1);
    sender.join();
    EXPECT_TRUE(sent.load());
    EXPECT_EQ(ch.Receive(), 2);
    EXPECT_EQ(ch.Receive(), 3);
    EXPECT_EQ(ch.ReceiveFor(std::chrono::milliseconds(10)), std::nullopt);
}

TEST(Channel, CloseWakesBothSidesAndDrains) {
    Channel<int> ch(1);
    ch.Send(7);
    // The refused 8 is never queued, so after 7 the receiver gets nullopt.
    std::thread blocked([&] { EXPECT_FALSE(ch.Send(8)); });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ch.Close();
    blocked.join();
    EXPECT_EQ(ch.Receive(), 7);
    EXPECT_EQ(ch.Receive(), std::nullopt);
}

TEST(Feed, SendReachesEverySubscriberAndDropsClosedOnes) {
    Feed<int> feed;
    auto a = std::make_shared<Channel<int>>(4);
    auto b = std::make_shared<Channel<int>>(4);
    feed.Subscribe(a);
    feed.Subscribe(b);
    EXPECT_EQ(feed.Send(5), 2u);
    EXPECT_EQ(a->TryReceive(), 5);
    EXPECT_EQ(b->TryReceive(), 5);
    b->Close();
    EXPECT_EQ(feed.Send(6), 1u);
    EXPECT_EQ(feed.SubscriberCount(), 1u);
}

}  // namespace
}  // namespace tevrin::core::sys
