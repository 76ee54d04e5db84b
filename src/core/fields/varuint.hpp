// Fixed-width unsigned integers of the ledger's binary formats: exactly N bytes, big-endian, no
// length prefix. Plain values built and read by every record, action, transaction and block; any thread.
#pragma once

#include <compare>
#include <cstdint>
#include <type_traits>

#include "core/fields/parse_room.hpp"
#include "core/fields/serialized.hpp"
#include "core/sys/bytes.hpp"
#include "core/sys/error.hpp"

namespace tevrin::core::fields {

template <uint32_t N, typename T>
struct VarUint {
    static_assert(N >= 1 && N <= 8 && N <= sizeof(T) && std::is_unsigned_v<T>);
    static constexpr uint32_t kSize = N;  // bytes

    T value = 0;

    constexpr VarUint() = default;
    constexpr VarUint(T v) : value(v) {}  // NOLINT: a field is used like its number

    // Writes the low N bytes of the value; wider bits are dropped.
    void SerializeTo(sys::Bytes& out) const {
        const uint64_t v = value;
        for (uint32_t i = N; i-- > 0;) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
    sys::Bytes Serialize() const { return SerializedBytes(*this); }
    // The position behind the N bytes, or "[varIntParse] seek out of buf len.".
    [[nodiscard]] sys::Result<uint32_t> Parse(sys::ByteView buf, uint32_t seek) {
        if (!HasRoom(buf, seek, N)) return sys::Error("[varIntParse] seek out of buf len.");
        uint64_t v = 0;
        for (uint32_t i = 0; i < N; ++i) v = v << 8 | buf[seek + i];
        value = static_cast<T>(v);
        return seek + N;
    }
    uint32_t Size() const { return N; }

    friend constexpr bool operator==(const VarUint&, const VarUint&) = default;
    friend constexpr auto operator<=>(const VarUint&, const VarUint&) = default;
};

using VarUint1 = VarUint<1, uint8_t>;
using VarUint2 = VarUint<2, uint16_t>;
using VarUint3 = VarUint<3, uint32_t>;
using VarUint4 = VarUint<4, uint32_t>;
using VarUint5 = VarUint<5, uint64_t>;
using VarUint6 = VarUint<6, uint64_t>;
using VarUint7 = VarUint<7, uint64_t>;
using VarUint8 = VarUint<8, uint64_t>;

}  // namespace tevrin::core::fields
