// Compound interest by periods of height: an amount grows by a rate in ten-thousandths per period,
// rounded down at every period to eight more decimal places than its unit. The channel close computes
// its interest with it. Pure functions, any thread.
#pragma once

#include <cstdint>
#include <utility>

#include "core/fields/amount.hpp"
#include "core/sys/error.hpp"

namespace tevrin::core::coinbase {

inline constexpr uint64_t kInterestRateScale = 10000;  // ten-thousandths in one
inline constexpr size_t kInterestMaxNumeralBytes = 4;  // bytes of a numeral that may earn interest

// Who receives the interest of two amounts.
inline constexpr uint8_t kInterestToEach = 0;    // each amount earns on itself
inline constexpr uint8_t kInterestToFirst = 1;   // the first earns on both
inline constexpr uint8_t kInterestToSecond = 2;  // the second earns on both

// `base` plus the interest that `principal` earns over `periods` periods at `rate` ten-thousandths each.
// A principal of unit below 8 earns nothing. Fails with "DoAppendCompoundInterestProportionOfHeightV2
// error" when the grown numeral leaves no unit, "interest numeral too big" when it would reach 2^63, or
// an arithmetic error.
[[nodiscard]] sys::Result<fields::Amount> calculateInterestAndPrincipal(const fields::Amount& base,
                                                                        const fields::Amount& principal,
                                                                        uint64_t periods, uint64_t rate);

// The two amounts with the interest of `periods` periods at `rate`, given as `attribution` says. Fails
// with "amount numeral bytes too long." for a numeral of more than 4 bytes, "cannot support
// interestgiveto value: %d", or the errors of calculateInterestAndPrincipal.
[[nodiscard]] sys::Result<std::pair<fields::Amount, fields::Amount>>
DoAppendCompoundInterestProportionOfHeightV2(const fields::Amount& amount1, const fields::Amount& amount2,
                                             uint64_t periods, uint64_t rate, uint8_t attribution);

}  // namespace tevrin::core::coinbase
