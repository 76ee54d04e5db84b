// Byte buffers: owned bytes and read-only views, used by every binary form.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tevrin::core::sys {

using Bytes = std::vector<uint8_t>;
using ByteView = std::span<const uint8_t>;

inline ByteView AsBytes(std::string_view text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

// Lower-case hexadecimal, two digits per byte.
std::string ToHex(ByteView bytes);

// Reads hexadecimal text (either case, even length); false when the text is not hexadecimal.
bool FromHex(std::string_view text, Bytes& out);

}  // namespace tevrin::core::sys
