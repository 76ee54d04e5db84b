/*
 * Builds a printable copy of the first bytes of a text, escaping what could disturb an output
 * line.
 */
#include "core/sys/printable.hpp"

#include <fmt/printf.h>

namespace tevrin::core::sys {

namespace {
constexpr unsigned char kFirstPrintable = 0x20;  // space
constexpr unsigned char kLastPrintable = 0x7e;   // '~'
}  // namespace

std::string PrintableExcerpt(std::string_view text, size_t max_bytes) {
    const std::string_view shown = text.substr(0, max_bytes);
    std::string out;
    out.reserve(shown.size());
    for (const char c : shown) {
        // Plain char may be signed; without the cast bytes from 0x80 up would be negative.
        const auto b = static_cast<unsigned char>(c);
        // Escaping the backslash too keeps a literal "\x41" distinguishable from an escaped byte.
        if (b < kFirstPrintable || b > kLastPrintable || c == '\\') {
            out += fmt::sprintf("\\x%02x", b);
        } else {
            out += c;
        }
    }
    if (shown.size() < text.size()) out += fmt::sprintf("...(%d bytes)", text.size());
    return out;
}

}  // namespace tevrin::core::sys
