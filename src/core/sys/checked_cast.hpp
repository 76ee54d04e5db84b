// The one way a ledger rule turns a double into an integer: truncation toward zero, with NaN, infinities
// and values the target type cannot hold refused as an error instead of undefined behaviour. Pure
// function; any thread.
#pragma once

#include <cmath>
#include <concepts>
#include <limits>
#include <string>

#include "core/sys/error.hpp"

namespace tevrin::core::sys {

// `value` truncated toward zero. Fails with "number %s does not fit a %d-bit integer" when the truncated
// value lies outside T or is NaN (shown as "NaN", whatever its sign bit).
template <std::integral T>
[[nodiscard]] Result<T> TruncateToInteger(double value) {
    // Both bounds are powers of two (or zero), so they are exact doubles; the upper one is excluded.
    constexpr int kBits = std::numeric_limits<T>::digits + (std::numeric_limits<T>::is_signed ? 1 : 0);
    const double lowest = static_cast<double>(std::numeric_limits<T>::min());
    const double beyond = std::ldexp(1.0, std::numeric_limits<T>::digits);
    const double whole = std::trunc(value);
    // Written so that NaN fails both comparisons.
    if (!(whole >= lowest && whole < beyond)) {
        const std::string shown = std::isnan(value) ? "NaN" : fmt::format("{}", value);
        return Error::Format("number %s does not fit a %d-bit integer", shown, kBits);
    }
    return static_cast<T>(whole);
}

}  // namespace tevrin::core::sys
