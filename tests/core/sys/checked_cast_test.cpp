// The checked conversion of doubles to integers.
#include "core/sys/checked_cast.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace tevrin::core::sys {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Each value either converts to `want` or fails.
template <typename T>
struct Case {
    double value;
    bool ok;
    T want;
};

template <typename T>
void Check(const std::vector<Case<T>>& cases) {
    for (const Case<T>& c : cases) {
        SCOPED_TRACE(c.value);
        const Result<T> got = TruncateToInteger<T>(c.value);
        ASSERT_EQ(got.ok(), c.ok) << got.error().text();
        if (c.ok) {
            EXPECT_EQ(*got, c.want);
        }
    }
}

TEST(TruncateToInteger, RangesOfEachWidth) {
    Check<uint64_t>({
        {0.0, true, 0},
        {0.99999999, true, 0},
        {1.99999999, true, 1},
        {-0.5, true, 0},  // truncates to zero
        {-1.0, false, 0},
        {18446744073709549568.0, true, 18446744073709549568u},  // the largest double below 2^64
        {18446744073709551616.0, false, 0},                     // 2^64
        {kNaN, false, 0},
        {kInf, false, 0},
        {-kInf, false, 0},
    });
    Check<uint16_t>({{65535.9, true, 65535}, {65536.0, false, 0}});
    Check<int64_t>({
        {-9223372036854775808.0, true, std::numeric_limits<int64_t>::min()},
        {-9223372036854777856.0, false, 0},  // the next double below -2^63
        {9223372036854775808.0, false, 0},   // 2^63
    });
    Check<int8_t>({{-128.9, true, -128}, {127.9, true, 127}, {128.0, false, 0}, {-129.0, false, 0}});
}

TEST(TruncateToInteger, ErrorNamesTheValue) {
    EXPECT_EQ(TruncateToInteger<uint64_t>(kNaN).error().text(), "nan cannot be held by a 64-bit integer");
    EXPECT_EQ(TruncateToInteger<int32_t>(1e10).error().text(), "1e+10 cannot be held by a 32-bit integer");
}

}  // namespace
}  // namespace tevrin::core::sys
