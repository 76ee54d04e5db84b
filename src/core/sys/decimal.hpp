// Whole texts as decimal integers, for configuration keys, stored records and request parameters: the
// digits and nothing else, no spaces; a signed type also takes one leading "-". Pure functions.
#pragma once

#include <charconv>
#include <concepts>
#include <optional>
#include <string_view>
#include <system_error>

namespace tevrin::core::sys {

template <std::integral T>
std::optional<T> ParseDecimal(std::string_view text) {
    T value{};
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, 10);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// The same after one optional leading "+".
template <std::integral T>
std::optional<T> ParseDecimalWithPlus(std::string_view text) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    return ParseDecimal<T>(text);
}

}  // namespace tevrin::core::sys
