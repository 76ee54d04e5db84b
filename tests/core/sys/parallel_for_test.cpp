// ParallelFor: every index of every loop runs exactly once, loops follow each other without a worker
// of an old loop running indexes of a new one, and the loop runs on more than one thread.
#include "core/sys/parallel_for.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace tevrin::core::sys {
namespace {

TEST(ParallelFor, EveryIndexOnceInBackToBackLoops) {
    for (const size_t threads : {0, 1, 2, 8}) {
        ParallelFor pool(threads);
        EXPECT_EQ(pool.Threads(), threads == 0 ? 1u : threads);
        for (size_t loop = 0; loop < 2000; ++loop) {
            const size_t count = loop % 17;  // short loops end while late workers are still waking
            std::vector<std::atomic<int>> calls(count);
            pool.Run(count, [&](size_t i) { calls[i].fetch_add(1); });
            for (size_t i = 0; i < count; ++i)
                ASSERT_EQ(calls[i].load(), 1) << "index " << i << " of loop " << loop << ", " << threads;
        }
    }
}

TEST(ParallelFor, WorkersShareTheLoop) {
    ParallelFor pool(4);
    std::mutex mutex;
    std::set<std::thread::id> seen;
    // Each call waits until a second thread is inside a call too, or a generous bound passes.
    std::atomic<int> inside{0};
    pool.Run(64, [&](size_t) {
        inside.fetch_add(1);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (inside.load() < 2 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
        {
            std::lock_guard lock(mutex);
            seen.insert(std::this_thread::get_id());
        }
        inside.fetch_sub(1);
    });
    EXPECT_GE(seen.size(), 2u);
}

}  // namespace
}  // namespace tevrin::core::sys
