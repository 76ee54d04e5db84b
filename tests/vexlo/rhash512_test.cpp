#include "vexlo/hashes/rhash512.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "core/sys/bytes.hpp"
#include "support/hash512_fixture.hpp"

namespace tevrin::vexlo {
namespace {

struct Function {
    int index;
    const char* name;
    Digest512Fn digest;
};

const std::vector<Function> kFunctions = {
    {14, "Whirlpool", WhirlpoolDigest},
    {15, "SHA-512", Sha512Digest},
};

// One context per thread serves every line, so each line also shows that the reset is complete.
TEST(Rhash512, Vectors) {
    for (const auto& f : kFunctions) testing::ExpectSharedVectors(f.index, f.digest);
}

// Each thread must use a context of its own: shared ones would mix messages.
TEST(Rhash512, ThreadsDoNotShareContexts) {
    constexpr int kThreads = 4;
    constexpr int kRounds = 500;
    std::vector<core::sys::Bytes> messages;
    for (int t = 0; t < kThreads; ++t) messages.emplace_back(32 + 50 * t, static_cast<uint8_t>(t + 1));
    for (const auto& f : kFunctions) {
        std::vector<std::string> expected;
        for (const auto& m : messages) expected.push_back(testing::OneShotHex(f.digest, m));
        std::atomic<int> wrong{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&, t] {
                for (int r = 0; r < kRounds; ++r)
                    if (testing::OneShotHex(f.digest, messages[t]) != expected[t]) ++wrong;
            });
        }
        for (auto& thread : threads) thread.join();
        EXPECT_EQ(wrong.load(), 0) << f.name;
    }
}

}  // namespace
}  // namespace tevrin::vexlo
