/*
 * Pins down which texts the two decimal parsers accept: one table runs each text through an
 * unsigned parse and through a signed parse that also takes a plus sign, and nullopt means the
 * whole text was refused.
 */
#include "core/sys/decimal.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tevrin::core::sys {
namespace {

TEST(DecimalTest, WholeTextsOnly) {
    struct Case {
        std::string text;
        std::optional<uint64_t> as_unsigned;
        std::optional<int64_t> as_signed_with_plus;
    };
    // The limits come in pairs: 18446744073709551615 fits uint64_t, and one more gives nullopt
    // instead of wrapping to 0.
    const std::vector<Case> cases = {
        {"0", 0, 0},
        {"007", 7, 7},
        {"18446744073709551615", UINT64_MAX, std::nullopt},
        {"18446744073709551616", std::nullopt, std::nullopt},
        {"9223372036854775807", INT64_MAX, INT64_MAX},
        {"-9223372036854775808", std::nullopt, INT64_MIN},
        {"+5", std::nullopt, 5},
        {"-5", std::nullopt, -5},
        {"++5", std::nullopt, std::nullopt},
        {"+", std::nullopt, std::nullopt},
        {"-", std::nullopt, std::nullopt},
        {"", std::nullopt, std::nullopt},
        {" 5", std::nullopt, std::nullopt},
        {"5 ", std::nullopt, std::nullopt},
        {"5x", std::nullopt, std::nullopt},
        {"0x10", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ParseDecimal<uint64_t>(c.text), c.as_unsigned) << c.text;
        EXPECT_EQ(ParseDecimalWithPlus<int64_t>(c.text), c.as_signed_with_plus) << c.text;
    }
    // 4294967296 is 2^32, one past the uint32_t maximum, so the range must follow the template
    // type.
    EXPECT_EQ(ParseDecimal<uint32_t>("4294967296"), std::nullopt);
    EXPECT_EQ(ParseDecimal<int64_t>("+5"), std::nullopt);
}

}  // namespace
}  // namespace tevrin::core::sys
