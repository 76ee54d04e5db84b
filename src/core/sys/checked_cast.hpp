// Conversion of a double to an integer type the way the ledger rules need it: truncation toward zero,
// with NaN, infinities and values the type cannot hold given back as an error rather than left to
// undefined behaviour. Every floating result that a rule turns into an integer goes through here.
// Pure function; any thread.
#pragma once

#include <cmath>
#include <concepts>
#include <cstdint>
#include <limits>

#include "core/sys/error.hpp"

namespace tevrin::core::sys {

// `value` truncated toward zero as T. Fails with "%g cannot be held by a %d-bit integer" when the
// truncated value lies outside T's range or is not a number.
template <std::integral T>
[[nodiscard]] Result<T> TruncateToInteger(double value) {
    constexpr int kBits = std::numeric_limits<T>::digits + (std::numeric_limits<T>::is_signed ? 1 : 0);
    // Both bounds are powers of two (or 0), so each is exact as a double: [lowest, limit).
    constexpr double kLowest = static_cast<double>(std::numeric_limits<T>::min());
    constexpr double kLimit = static_cast<double>(T{1} << (std::numeric_limits<T>::digits - 1)) * 2.0;
    const double truncated = std::trunc(value);
    // Written so that NaN fails both comparisons.
    if (!(truncated >= kLowest && truncated < kLimit)) {
        return Error::Format("%g cannot be held by a %d-bit integer", value, kBits);
    }
    return static_cast<T>(truncated);
}

}  // namespace tevrin::core::sys
