/*
 * Tests the worker pool, the task group and the limited set under real threads. Gate holds tasks
 * at a known point, so queue lengths and running counts can be compared exactly before the tasks
 * are released.
 */
#include "core/sys/worker_pool.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "core/sys/limited_set.hpp"
#include "core/sys/task_group.hpp"

namespace tevrin::core::sys {
namespace {

using namespace std::chrono_literals;

// Holds workers until opened.
struct Gate {
    std::mutex mutex;
    std::condition_variable cv;
    bool open = false;
    // The gate never closes again, so a task that arrives after Open passes straight through.
    void Wait() {
        std::unique_lock<std::mutex> lock(mutex);
        cv.wait(lock, [&] { return open; });
    }
    void Open() {
        std::lock_guard<std::mutex> lock(mutex);
        // Setting the flag under the lock keeps a waiter from testing it and then missing the
        // notification.
        open = true;
        cv.notify_all();
    }
};

TEST(WorkerPool, BoundedQueueAndStopRunsWhatWasQueued) {
    WorkerPool pool(2, 3);
    Gate gate;
    std::atomic<int> ran{0};
    std::atomic<int> started{0};
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(pool.Submit([&] {
            ++started;
            gate.Wait();
            ++ran;
        }));
    }
    while (started.load() < 2) std::this_thread::sleep_for(1ms);
    // Both workers now sit at the gate, so these three fill the queue. Without the wait above, a
    // gated task could still occupy a slot.
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(pool.TrySubmit([&] { ++ran; }));
    EXPECT_FALSE(pool.TrySubmit([&] { ++ran; }));  // both workers busy, queue full
    EXPECT_EQ(pool.Queued(), 3u);
    gate.Open();
    pool.Stop();
    // Two gated and three queued tasks make 5; the refused one never runs.
    EXPECT_EQ(ran.load(), 5);
    EXPECT_FALSE(pool.Submit([] {}));
}

TEST(TaskGroup, WaitJoinsEveryTaskAndCloseRefuses) {
    TaskGroup group;
    Gate gate;
    std::atomic<int> done{0};
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(group.Spawn([&] {
            gate.Wait();
            ++done;
        }));
    }
    EXPECT_EQ(group.Running(), 5u);
    gate.Open();
    group.Close();
    EXPECT_FALSE(group.Spawn([&] { ++done; }));
    group.Wait();
    // The task offered after Close would have made this 6.
    EXPECT_EQ(done.load(), 5);
    EXPECT_EQ(group.Running(), 0u);
}

TEST(LimitedSet, KeepsAtMostTheLimitAndAddsAtomically) {
    LimitedSet set(120);
    for (int i = 0; i < 121; ++i) EXPECT_TRUE(set.Add("k" + std::to_string(i)));
    EXPECT_EQ(set.Size(), 120u);
    EXPECT_TRUE(set.Contains("k120"));  // the key just added stays
    EXPECT_FALSE(set.Add("k120"));

    LimitedSet shared(120);
    std::atomic<int> first{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&] {
            // 1600 calls share 50 keys, and only one call per key may see it as new. The limit of
            // 120 is never reached, so no key is dropped and counted again.
            for (int i = 0; i < 200; ++i) first += shared.Add("key" + std::to_string(i % 50)) ? 1 : 0;
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(first.load(), 50);
}

}  // namespace
}  // namespace tevrin::core::sys
