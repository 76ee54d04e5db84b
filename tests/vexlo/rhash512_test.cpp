#include "vexlo/hashes/rhash512.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "core/sys/bytes.hpp"
#include "support/hash_vectors.hpp"

namespace tevrin::vexlo {
namespace {

using core::sys::ToHex;

struct Function {
    int index;
    const char* name;
    void (*digest)(const uint8_t*, size_t, uint8_t*);
};

const std::vector<Function> kFunctions = {
    {14, "Whirlpool", WhirlpoolDigest},
    {15, "SHA-512", Sha512Digest},
};

std::string Hex(const Function& f, const core::sys::Bytes& message) {
    uint8_t digest[kDigest512Size];
    f.digest(message.data(), message.size(), digest);
    return ToHex({digest, kDigest512Size});
}

TEST(Rhash512, Vectors) {
    auto vectors = tevrin::testing::LoadHashVectors();
    ASSERT_TRUE(vectors.ok()) << vectors.error().text();
    for (const auto& f : kFunctions) {
        int checked = 0;
        // One context per thread serves every line, so each line also shows that the reset is complete.
        for (const auto& v : vectors->digests) {
            if (v.index != f.index) continue;
            ++checked;
            EXPECT_EQ(Hex(f, v.message), ToHex(v.digest)) << f.name << " at line " << v.line;
        }
        EXPECT_GT(checked, 0) << "no line for index " << f.index << " in " << vectors->path;
    }
}

// Each thread must use a context of its own: shared ones would mix messages.
TEST(Rhash512, ThreadsDoNotShareContexts) {
    constexpr int kThreads = 4;
    constexpr int kRounds = 500;
    std::vector<core::sys::Bytes> messages;
    for (int t = 0; t < kThreads; ++t) messages.emplace_back(32 + 50 * t, static_cast<uint8_t>(t + 1));
    for (const auto& f : kFunctions) {
        std::vector<std::string> expected;
        for (const auto& m : messages) expected.push_back(Hex(f, m));
        std::atomic<int> wrong{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&, t] {
                for (int r = 0; r < kRounds; ++r)
                    if (Hex(f, messages[t]) != expected[t]) ++wrong;
            });
        }
        for (auto& thread : threads) thread.join();
        EXPECT_EQ(wrong.load(), 0) << f.name;
    }
}

}  // namespace
}  // namespace tevrin::vexlo
