/*
 * Checks that PrintableExcerpt turns arbitrary bytes into plain printable ASCII and marks a text
 * cut at the limit with its full length.
 */
#include "core/sys/printable.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tevrin::core::sys {
namespace {

TEST(PrintableExcerpt, EscapesAndCuts) {
    struct Case {
        std::string text;
        size_t max;
        std::string want;
    };
    // The backslash is escaped too, so input that merely looks like an escape stays
    // distinguishable. The explicit length 10 keeps the embedded NUL.
    const std::vector<Case> cases = {
        {"1,2,3,abc", 64, "1,2,3,abc"},
        {std::string("a\x1b[2Jb\n\r\0z", 10), 64, "a\\x1b[2Jb\\x0a\\x0d\\x00z"},
        {"back\\slash \xe4\xbd\xa0", 64, "back\\x5cslash \\xe4\\xbd\\xa0"},
        {"abcdefgh", 3, "abc...(8 bytes)"},
        {"abc", 3, "abc"},
        {"", 3, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(PrintableExcerpt(c.text, c.max), c.want) << c.text;
}

}  // namespace
}  // namespace tevrin::core::sys
