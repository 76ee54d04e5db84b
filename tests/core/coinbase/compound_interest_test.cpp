// Compound interest by periods: the growth of one amount and the two attributions of a pair.
#include "core/coinbase/compound_interest.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tevrin::core::coinbase {
namespace {

using fields::Amount;

// Parses fin text for the tables below. EXPECT_TRUE does not leave the function, so a text that
// fails to parse marks the test as failed and gives an empty amount, and the missing value is
// never read.
Amount Fin(const std::string& text) {
    auto a = fields::NewAmountFromFinString(text);
    EXPECT_TRUE(a.ok()) << text;
    return a.ok() ? *a : Amount{};
}
// An amount exactly as given, not normalised, as it may arrive on the wire.
Amount Raw(uint8_t unit, uint64_t numeral) {
    Amount a;
    a.Unit = unit;
    // Each pass puts the next higher byte in front, so the numeral ends up big-endian without a
    // leading zero: 20,000,000 becomes 01 31 2D 00 with Dist 4. Zero leaves the numeral empty and
    // Dist 0.
    for (uint64_t rest = numeral; rest != 0; rest >>= 8) {
        a.Numeral.insert(a.Numeral.begin(), static_cast<uint8_t>(rest));
    }
    a.Dist = static_cast<int8_t>(a.Numeral.size());
    return a;
}

TEST(CompoundInterest, OneAmount) {
    struct Case {
        std::string name;
        Amount principal;
        uint64_t periods;
        uint64_t rate;
        std::string want;  // fin text, or the error
    };
    // Rate 1 adds one ten-thousandth per period. The numeral is first widened by 10^8 and the unit
    // lowered by 8, so ㄜ1:8 becomes 100,010,000 at unit 0 after one period, and its four zeros
    // lift it to 10,001:4. After two periods 100,020,001 has no trailing zero, the unit stays 0,
    // and that is an error.
    const std::vector<Case> cases = {
        {"one period at 1", Fin("ㄜ1:248"), 1, 1, "ㄜ10,001:244"},
        {"two periods at 10", Fin("ㄜ1:248"), 2, 10, "ㄜ1,002,001:242"},
        {"rounded down at every period", Fin("ㄜ5:248"), 2, 1, "ㄜ500,100,005:240"},
        // 20,000,000 x 10^8 x 10,001 passes 2^64: the product must not wrap.
        {"a numeral of 20,000,000", Raw(240, 20000000), 1, 1, "ㄜ20,002:243"},
        {"the largest four-byte numeral", Raw(240, 4294967295), 1, 1, "ㄜ42,953,967,917,295:236"},
        {"3000 periods stay below 2^63", Raw(240, 4294967295), 3000, 10, "ㄜ8,613,750,717,579,500,802:232"},
        {"3069 periods reach 2^63", Raw(240, 4294967295), 3069, 10, "interest numeral too big"},
        {"unit 7 earns nothing", Fin("ㄜ5:7"), 3, 10, "ㄜ5:7"},
        {"unit 8 keeps a unit after one period", Fin("ㄜ1:8"), 1, 1, "ㄜ10,001:4"},
        {"unit 8 left without a unit", Fin("ㄜ1:8"), 2, 1,
         "DoAppendCompoundInterestProportionOfHeightV2 error"},
        {"no period", Fin("ㄜ7:248"), 0, 10, "ㄜ7:248"},
        {"empty principal", Amount{}, 5, 10, "ㄜ0:0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The same amount serves as base and principal, so base + (grown - principal) leaves just
        // the grown amount.
        auto got = calculateInterestAndPrincipal(c.principal, c.principal, c.periods, c.rate);
        EXPECT_EQ(got.ok() ? got->ToFinString() : got.error().text(), c.want);
    }
}

TEST(CompoundInterest, BaseReceivesThePrincipalsGrowth) {
    // base + (grown - principal): the interest of ㄜ3:248 over one period is ㄜ3:244.
    auto got = calculateInterestAndPrincipal(Fin("ㄜ1:248"), Fin("ㄜ3:248"), 1, 1);
    ASSERT_TRUE(got.ok()) << got.error().text();
    EXPECT_EQ(got->ToFinString(), "ㄜ10,003:244");
}

TEST(CompoundInterest, TwoAmounts) {
    struct Case {
        std::string name;
        Amount first;
        Amount second;
        uint64_t periods;
        uint8_t attribution;
        std::string want;  // "first second", or the error
    };
    // 2^32, one more than the largest numeral that fits in four bytes.
    const Amount long_numeral = Raw(240, 4294967296);  // five bytes
    // One period at rate 1 earns 1 and 2 at unit 244 on these two amounts. The side that earns on
    // both gets 3, as in 10,000 + 3 = 10,003, and the other comes back untouched. With no period,
    // neither the five-byte numerals nor attribution 9 is rejected.
    const std::vector<Case> cases = {
        {"each its own", Fin("ㄜ1:248"), Fin("ㄜ2:248"), 1, kInterestToEach, "ㄜ10,001:244 ㄜ20,002:244"},
        {"the first earns on both", Fin("ㄜ1:248"), Fin("ㄜ2:248"), 1, kInterestToFirst,
         "ㄜ10,003:244 ㄜ2:248"},
        {"the second earns on both", Fin("ㄜ1:248"), Fin("ㄜ2:248"), 1, kInterestToSecond,
         "ㄜ1:248 ㄜ20,003:244"},
        {"another attribution", Fin("ㄜ1:248"), Fin("ㄜ2:248"), 1, 3,
         "cannot support interestgiveto value: 3"},
        {"a five-byte first numeral", long_numeral, Fin("ㄜ2:248"), 1, kInterestToEach,
         "amount numeral bytes too long."},
        {"a five-byte second numeral", Fin("ㄜ2:248"), long_numeral, 1, kInterestToEach,
         "amount numeral bytes too long."},
        {"no period leaves long numerals alone", long_numeral, long_numeral, 0, 9,
         "ㄜ4,294,967,296:240 ㄜ4,294,967,296:240"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto got =
            DoAppendCompoundInterestProportionOfHeightV2(c.first, c.second, c.periods, 1, c.attribution);
        EXPECT_EQ(got.ok() ? got->first.ToFinString() + " " + got->second.ToFinString() : got.error().text(),
                  c.want);
    }
}

}  // namespace
}  // namespace tevrin::core::coinbase
