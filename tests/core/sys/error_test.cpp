/*
 * Checks how Error and Result carry a failure from a helper up to its caller, using a two-step
 * halving that can fail at either step.
 */
#include "core/sys/error.hpp"

#include <gtest/gtest.h>

namespace tevrin::core::sys {
namespace {

Result<int> Half(int n) {
    if (n % 2 != 0) return Error::Format("%d is odd", n);
    return n / 2;
}

Error Quarter(int n, int& out) {
    TEVRIN_ASSIGN_OR_RETURN(int half, Half(n));
    // This assigns to the caller's variable instead of declaring one: 8 gives half 4, then out 2.
    TEVRIN_ASSIGN_OR_RETURN(out, Half(half));
    return Error();
}

TEST(Error, EmptyMeansSuccess) {
    EXPECT_FALSE(Error());
    EXPECT_TRUE(Error("x"));
    EXPECT_TRUE(Error(""));  // an empty text still reports a failure
    EXPECT_EQ(Error::Format("<%s> not a valid diamond name", "AB").text(), "<AB> not a valid diamond name");
}

TEST(Error, ResultPropagation) {
    int out = 0;
    EXPECT_FALSE(Quarter(8, out));
    EXPECT_EQ(out, 2);
    // Half(6) succeeds with 3 and Half(3) fails, so the text names 3, not 6.
    Error err = Quarter(6, out);
    ASSERT_TRUE(err);
    EXPECT_EQ(err.text(), "3 is odd");
    EXPECT_EQ(Half(3).error().text(), "3 is odd");
    EXPECT_FALSE(Half(4).error());
}

}  // namespace
}  // namespace tevrin::core::sys
