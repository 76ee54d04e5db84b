// printf-style formatting for the system's message texts. Unlike a C printf, each argument is written by
// its own type: %d of an unsigned value never comes out negative, %d of a text writes the text, and a
// specifier that does not fit its argument falls back to the argument's plain form instead of failing.
// Supported: %d %i %u %x %X %o %c %s %v %f %F %e %E %g %G %%, flags "-+ 0#", width and precision.
// Pure function; any thread.
#pragma once

#include <fmt/format.h>

#include <array>
#include <functional>
#include <string>
#include <string_view>

namespace tevrin::core::sys {

namespace detail {

// Writes one argument with a format spec such as "{:>5d}"; falls back to "{}" when the spec does not fit.
using ArgWriter = std::function<void(std::string& out, std::string_view spec)>;

template <typename T>
ArgWriter MakeArgWriter(const T& value) {
    return [&value](std::string& out, std::string_view spec) {
        try {
            fmt::format_to(std::back_inserter(out), fmt::runtime(spec), value);
        } catch (const fmt::format_error&) {
            fmt::format_to(std::back_inserter(out), "{}", value);
        }
    };
}

std::string FormatPrintf(std::string_view format, const ArgWriter* args, size_t count);

}  // namespace detail

template <typename... Args>
std::string Sprintf(std::string_view format, const Args&... args) {
    if constexpr (sizeof...(Args) == 0) {
        return detail::FormatPrintf(format, nullptr, 0);
    } else {
        const std::array<detail::ArgWriter, sizeof...(Args)> writers{detail::MakeArgWriter(args)...};
        return detail::FormatPrintf(format, writers.data(), writers.size());
    }
}

}  // namespace tevrin::core::sys
