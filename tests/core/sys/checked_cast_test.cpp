// The checked double-to-integer conversion: truncation toward zero at both ends of the target's range,
// and NaN, infinities and values just outside refused.
#include "core/sys/checked_cast.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace tevrin::core::sys {
namespace {

// The converted value in decimal, or the error.
template <typename T>
std::string Shown(double value) {
    auto r = TruncateToInteger<T>(value);
    // Puts values and errors into one string, so a table row can expect either.
    return r.ok() ? std::to_string(*r) : r.error().text();
}

TEST(TruncateToInteger, SignedSixtyFour) {
    // 2^63 is exact as a double but the largest int64_t, 2^63 - 1, is not, so the upper limit has
    // to exclude 2^63 itself.
    const double two63 = std::ldexp(1.0, 63);
    struct Row {
        double value;
        std::string want;
    };
    // Neighbouring doubles bracket both limits: just under 2^63 they are 1024 apart, giving
    // 9223372036854774784, while -2^63 itself fits and the next double below it does not. NaN is
    // reported without its sign.
    const std::vector<Row> rows = {
        {199.99, "199"},
        {-0.99, "0"},
        {-7.5, "-7"},
        {-two63, "-9223372036854775808"},
        {std::nextafter(two63, 0.0), "9223372036854774784"},
        {two63, "number 9.223372036854776e+18 does not fit a 64-bit integer"},
        {std::nextafter(-two63, -1e300), "number -9.223372036854778e+18 does not fit a 64-bit integer"},
        {std::numeric_limits<double>::infinity(), "number inf does not fit a 64-bit integer"},
        {-std::numeric_limits<double>::infinity(), "number -inf does not fit a 64-bit integer"},
        {std::numeric_limits<double>::quiet_NaN(), "number NaN does not fit a 64-bit integer"},
        {-std::numeric_limits<double>::quiet_NaN(), "number NaN does not fit a 64-bit integer"},
    };
    for (const Row& r : rows) EXPECT_EQ(Shown<int64_t>(r.value), r.want) << r.value;
}

TEST(TruncateToInteger, UnsignedSixteen) {
    // The range applies to the truncated value, so anything strictly between -1 and 65536 fits:
    // 65535.9 gives 65535 and -0.5 gives 0, even for an unsigned target.
    EXPECT_EQ(Shown<uint16_t>(65535.9), "65535");
    EXPECT_EQ(Shown<uint16_t>(-0.5), "0");
    EXPECT_EQ(Shown<uint16_t>(65536), "number 65536 does not fit a 16-bit integer");
    EXPECT_EQ(Shown<uint16_t>(-1), "number -1 does not fit a 16-bit integer");
}

}  // namespace
}  // namespace tevrin::core::sys
