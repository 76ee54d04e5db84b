// Fee purity: the scaling to 10^-16 coin, the size divisor, the refusals and the cap.
#include "core/transactions/fee_purity.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tevrin::core::transactions {
namespace {

// Dist carries both the sign and the byte count of Numeral, so {0x01, 0x00} goes with 2 and the
// negative fee with -1. The helper stores the three values as given and does not check that they
// agree.
fields::Amount Fee(uint8_t unit, int8_t dist, sys::Bytes numeral) {
    fields::Amount fee;
    fee.Unit = unit;
    fee.Dist = dist;
    fee.Numeral = std::move(numeral);
    return fee;
}

// The big-endian bytes of a 64-bit number, without leading zeros.
sys::Bytes BigEndian(uint64_t v) {
    // The lowest byte goes in front on each round, so 256 gives first {0} and then {1, 0}. Zero
    // skips the loop and gives an empty vector.
    sys::Bytes out;
    for (; v != 0; v >>= 8) out.insert(out.begin(), static_cast<uint8_t>(v));
    return out;
}

TEST(FeePurity, Examples) {
    struct Case {
        std::string name;
        fields::Amount fee;
        uint32_t size;
        uint64_t purity;
    };
    // The divisor is size / 8 in whole numbers, but at least 1. One coin at unit 248 is 10^16, and
    // 200 bytes divide it by 25, which leaves 4 * 10^14.
    const std::vector<Case> cases = {
        {"one coin over 200 bytes", Fee(248, 1, {1}), 200, 400000000000000ULL},
        {"one coin over 7 bytes divides by 1", Fee(248, 1, {1}), 7, 10000000000000000ULL},
        {"15 bytes still divide by 1", Fee(232, 1, {100}), 15, 100},
        {"16 bytes divide by 2", Fee(232, 1, {100}), 16, 50},
        {"division rounds down", Fee(232, 1, {100}), 24, 33},
        {"unit 232 is taken as it is", Fee(232, 2, {0x01, 0x00}), 8, 256},
        {"unit 231 gives 0", Fee(231, 1, {255}), 8, 0},
        {"unit 0 gives 0", Fee(0, 1, {255}), 8, 0},
        {"an empty fee gives 0", Fee(248, 0, {}), 8, 0},
        {"a negative fee gives 0", Fee(248, -1, {1}), 8, 0},
        {"just below the cap", Fee(232, 8, BigEndian(18446744073709549999ULL)), 8, 18446744073709549999ULL},
        {"at the cap", Fee(232, 8, BigEndian(kFeePurityMax)), 8, kFeePurityMax},
        {"above the cap", Fee(232, 8, BigEndian(kFeePurityMax + 1)), 8, kFeePurityMax},
        {"far above the cap", Fee(255, 3, {0xFF, 0xFF, 0xFF}), 8, kFeePurityMax},
    };
    for (const Case& c : cases) EXPECT_EQ(CalculateFeePurity(c.fee, c.size), c.purity) << c.name;
}

}  // namespace
}  // namespace tevrin::core::transactions
