// The clock that tests can fix.
#include "core/sys/clock.hpp"

#include <gtest/gtest.h>

#include <ctime>

namespace tevrin::core::sys {
namespace {

TEST(Clock, FixedForTests) {
    const int64_t before = std::time(nullptr);
    SetUnixNowForTests(1234);
    EXPECT_EQ(UnixNow(), 1234);
    ClearUnixNowForTests();
    const int64_t now = UnixNow();
    EXPECT_GE(now, before);
    EXPECT_LE(now, std::time(nullptr));
}

}  // namespace
}  // namespace tevrin::core::sys
