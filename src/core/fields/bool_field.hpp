// The one-byte flag of the ledger's binary formats: written 1 or 0, read as true for any byte but 0.
// Plain value, any thread.
#pragma once

#include <cstdint>

#include "core/fields/parse_room.hpp"
#include "core/sys/bytes.hpp"
#include "core/sys/error.hpp"

namespace tevrin::core::fields {

struct Bool {
    static constexpr uint32_t kSize = 1;  // bytes

    bool value = false;

    constexpr Bool() = default;
    constexpr Bool(bool v) : value(v) {}  // NOLINT: a flag is used like a bool

    void SerializeTo(sys::Bytes& out) const { out.push_back(value ? 1 : 0); }
    sys::Bytes Serialize() const { return sys::Bytes{static_cast<uint8_t>(value ? 1 : 0)}; }
    // The position behind the byte, or "[varIntParse] seek out of buf len.".
    [[nodiscard]] sys::Result<uint32_t> Parse(sys::ByteView buf, uint32_t seek) {
        if (!HasRoom(buf, seek, kSize)) return sys::Error("[varIntParse] seek out of buf len.");
        value = buf[seek] != 0;
        return seek + kSize;
    }
    uint32_t Size() const { return kSize; }

    friend constexpr bool operator==(const Bool&, const Bool&) = default;
};

}  // namespace tevrin::core::fields
