/*
 * Translates between raw bytes and hexadecimal text, two digits for each byte with the high half
 * first, so 0xA7 becomes "a7" and back.
 */
#include "core/sys/bytes.hpp"

namespace tevrin::core::sys {

std::string ToHex(ByteView bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text(bytes.size() * 2, '0');
    for (size_t i = 0; i < bytes.size(); ++i) {
        text[2 * i] = kDigits[bytes[i] >> 4];
        text[2 * i + 1] = kDigits[bytes[i] & 0x0F];
    }
    return text;
}

namespace {
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
}  // namespace

// Decodes into a local buffer and moves it to `out` only at the end, so a bad digit or odd length
// leaves `out` untouched. Empty text succeeds with no bytes.
bool FromHex(std::string_view text, Bytes& out) {
    if (text.size() % 2 != 0) return false;
    Bytes bytes(text.size() / 2);
    for (size_t i = 0; i < bytes.size(); ++i) {
        int high = HexValue(text[2 * i]);
        int low = HexValue(text[2 * i + 1]);
        if (high < 0 || low < 0) return false;
        bytes[i] = static_cast<uint8_t>(high << 4 | low);
    }
    out = std::move(bytes);
    return true;
}

}  // namespace tevrin::core::sys
