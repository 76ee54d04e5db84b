/*
 * Checks that Sprintf formats an argument by its own C++ type, so that %d prints a full uint64_t
 * or even a string, and that a missing argument shows up in the output instead of being read from
 * nowhere.
 */
#include "core/sys/sprintf.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace tevrin::core::sys {
namespace {

TEST(Sprintf, EachArgumentKeepsItsType) {
    // An argument's text is not expanded again, so its own %d stays. 1.005 gives 1.00 because the
    // nearest double lies slightly below it.
    struct Case {
        std::string got;
        std::string want;
    } cases[] = {
        {Sprintf("Satoshi need %d but empty.", uint64_t{18446744073709551615ULL}),
         "Satoshi need 18446744073709551615 but empty."},
        {Sprintf("%d", uint32_t{3000000000u}), "3000000000"},
        {Sprintf("%d %d", int8_t{-5}, uint8_t{200}), "-5 200"},
        {Sprintf("<%s> not a valid diamond name", std::string("AB")), "<AB> not a valid diamond name"},
        {Sprintf("%s/%s", "a", std::string_view("b")), "a/b"},
        {Sprintf("%d", std::string("text under %d")), "text under %d"},
        {Sprintf("%.3f%sH/s", 1000.0, ""), "1000.000H/s"},
        {Sprintf("%02d/%02d %5d|%-5d|", 3, 7, 42, 42), "03/07    42|42   |"},
        {Sprintf("%x %X %o", 255, 255, 8), "ff FF 10"},
        {Sprintf("100%% %c", 'x'), "100% x"},
        {Sprintf("%lld %lu", int64_t{-1}, uint64_t{1}), "-1 1"},
        {Sprintf("%d and %d", 1), "1 and %!d(MISSING)"},
        {Sprintf("plain"), "plain"},
        {Sprintf("%q stays", 1), "%q stays"},
        {Sprintf("%.2f %g", 1.005, 0.5), "1.00 0.5"},
        {Sprintf("bool %v", true), "bool true"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
}

}  // namespace
}  // namespace tevrin::core::sys
