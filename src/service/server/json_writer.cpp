/*
 * Turns a JSON value tree into compact text by appending every piece to one caller-owned string.
 * WriteJson starts with an empty string and hands it to Append, which switches on the value's type
 * and calls itself for array items and object members. Strings and object keys go through
 * AppendJsonString, which relies on MultiByteLength to tell good UTF-8 from bad, and
 * floating-point numbers go through AppendJsonDouble. The functions share only constants, so
 * simultaneous calls need nothing but separate output strings.
 */
#include "service/server/json_writer.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <system_error>

namespace tevrin::service::server {

namespace {

constexpr std::string_view kHexDigits = "0123456789abcdef";
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD in UTF-8
constexpr double kExponentBelow = 1e-6;                    // smaller magnitudes use the exponent form
constexpr double kExponentFrom = 1e21;                     // and so do these and larger ones

bool IsContinuation(uint8_t b) { return (b & 0xC0) == 0x80; }

// Length of the well-formed UTF-8 sequence at text[at] (2 to 4), or 0 when there is none.
size_t MultiByteLength(std::string_view text, size_t at) {
    // Reads with no bounds check, so each branch below must compare `left` with the sequence
    // length before reading past the lead byte. The caller guarantees at < text.size().
    const auto byte = [&](size_t i) { return static_cast<uint8_t>(text[at + i]); };
    const size_t left = text.size() - at;
    const uint8_t b0 = byte(0);
    // C0 and C1 are left out as lead bytes because they could only encode values below U+0080,
    // which need a single byte.
    if (b0 >= 0xC2 && b0 <= 0xDF) return left >= 2 && IsContinuation(byte(1)) ? 2 : 0;
    if (b0 >= 0xE0 && b0 <= 0xEF) {
        if (left < 3) return 0;
        const uint8_t b1 = byte(1);
        // No overlong forms (E0 80..9F) and no surrogates (ED A0..BF).
        const bool second_ok = b0 == 0xE0   ? (b1 >= 0xA0 && b1 <= 0xBF)
                               : b0 == 0xED ? (b1 >= 0x80 && b1 <= 0x9F)
                                            : IsContinuation(b1);
        return second_ok && IsContinuation(byte(2)) ? 3 : 0;
    }
    if (b0 >= 0xF0 && b0 <= 0xF4) {
        if (left < 4) return 0;
        const uint8_t b1 = byte(1);
        // No overlong forms (F0 80..8F) and nothing above U+10FFFF (F4 90..).
        const bool second_ok = b0 == 0xF0   ? (b1 >= 0x90 && b1 <= 0xBF)
                               : b0 == 0xF4 ? (b1 >= 0x80 && b1 <= 0x8F)
                                            : IsContinuation(b1);
        return second_ok && IsContinuation(byte(2)) && IsContinuation(byte(3)) ? 4 : 0;
    }
    // Reached by a stray continuation byte (80..BF) and by C0, C1 and F5..FF, none of which can
    // start a sequence.
    return 0;
}

// Recursion goes as deep as the value is nested. An error part-way leaves the text written so far
// in `out`, so the caller must discard it.
core::sys::Error Append(std::string& out, const nlohmann::json& value) {
    using Type = nlohmann::json::value_t;
    switch (value.type()) {
        case Type::null:
            out += "null";
            return {};
        case Type::boolean:
            out += value.get<bool>() ? "true" : "false";
            return {};
        case Type::number_integer:
            out += std::to_string(value.get<int64_t>());
            return {};
        // Kept apart from the signed case because values above the int64_t maximum, such as
        // 18446744073709551615, would not survive that conversion.
        case Type::number_unsigned:
            out += std::to_string(value.get<uint64_t>());
            return {};
        case Type::number_float: {
            const double d = value.get<double>();
            if (!AppendJsonDouble(out, d)) {
                return core::sys::Error::Format("json: unsupported value: %s",
                                                std::isnan(d) ? "NaN" : (d > 0 ? "+Inf" : "-Inf"));
            }
            return {};
        }
        case Type::string:
            AppendJsonString(out, value.get_ref<const std::string&>());
            return {};
        case Type::array: {
            out.push_back('[');
            bool first = true;
            for (const nlohmann::json& item : value) {
                if (!first) out.push_back(',');
                first = false;
                TEVRIN_TRY(Append(out, item));
            }
            out.push_back(']');
            return {};
        }
        case Type::object: {
            // The object's map keeps its keys in std::string order, which compares bytes as unsigned.
            out.push_back('{');
            bool first = true;
            for (const auto& [key, item] : value.items()) {
                if (!first) out.push_back(',');
                first = false;
                AppendJsonString(out, key);
                out.push_back(':');
                TEVRIN_TRY(Append(out, item));
            }
            out.push_back('}');
            return {};
        }
        case Type::binary:
        case Type::discarded:
            break;
    }
    return core::sys::Error("json: unsupported type");
}

}  // namespace

void AppendJsonString(std::string& out, std::string_view text) {
    out.push_back('"');
    size_t at = 0;
    while (at < text.size()) {
        const uint8_t b = static_cast<uint8_t>(text[at]);
        if (b < 0x80) {
            switch (b) {
                case '"':
                    out += "\\\"";
                    break;
                case '\\':
                    out += "\\\\";
                    break;
                case '\n':
                    out += "\\n";
                    break;
                case '\r':
                    out += "\\r";
                    break;
                case '\t':
                    out += "\\t";
                    break;
                case '\b':
                    out += "\\b";
                    break;
                case '\f':
                    out += "\\f";
                    break;
                default:
                    if (b < 0x20 || b == '<' || b == '>' || b == '&') {
                        out += "\\u00";
                        out.push_back(kHexDigits[b >> 4]);
                        out.push_back(kHexDigits[b & 0xF]);
                    } else {
                        out.push_back(static_cast<char>(b));
                    }
            }
            ++at;
            continue;
        }
        const size_t n = MultiByteLength(text, at);
        if (n == 0) {
            out += kReplacement;
            // Only one byte is skipped, so the next is judged afresh: E2 82 41 yields two
            // replacements and then a plain 'A'.
            ++at;
        } else {
            out.append(text.substr(at, n));
            at += n;
        }
    }
    out.push_back('"');
}

bool AppendJsonDouble(std::string& out, double value) {
    if (!std::isfinite(value)) return false;
    const double magnitude = std::fabs(value);
    // Zero is excluded because it lies below kExponentBelow and would otherwise print as 0e+00.
    const bool exponent = magnitude != 0 && (magnitude < kExponentBelow || magnitude >= kExponentFrom);
    // 64 bytes is ample: fixed form stays under 1e21, so it has at most 21 integer digits, and
    // shortest form has at most 17 significant ones.
    char buf[64];
    const std::to_chars_result r = std::to_chars(
        buf, buf + sizeof(buf), value, exponent ? std::chars_format::scientific : std::chars_format::fixed);
    if (r.ec != std::errc()) return false;
    std::string_view text(buf, static_cast<size_t>(r.ptr - buf));
    out.append(text);
    // A two-digit negative exponent loses its leading zero: 1e-07 is written 1e-7.
    const size_t n = out.size();
    // The exponent form has at least five characters, so these four belong to the number just
    // appended. In 1e-10 the third-last character is '-' but '1' follows, and in 1e-100 the 'e'
    // sits further left, so both stay as they are.
    if (exponent && n >= 4 && out[n - 4] == 'e' && out[n - 3] == '-' && out[n - 2] == '0') {
        out[n - 2] = out[n - 1];
        out.pop_back();
    }
    return true;
}

core::sys::Result<std::string> WriteJson(const nlohmann::json& value) {
    std::string out;
    // On failure the partial text is dropped with the local string, and the caller gets only the
    // error.
    TEVRIN_TRY(Append(out, value));
    return out;
}

}  // namespace tevrin::service::server
