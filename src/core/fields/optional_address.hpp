// An address that may be absent: a flag byte, then the 21 address bytes only when the flag is set.
// Plain value used by records and actions; any thread.
#pragma once

#include <cstdint>
#include <string>
#include <tuple>

#include "core/fields/bool_field.hpp"
#include "core/fields/bytes_n.hpp"
#include "core/fields/flagged_value.hpp"
#include "core/sys/bytes.hpp"
#include "core/sys/error.hpp"

namespace tevrin::core::fields {

struct OptionalAddress : FlaggedValue<OptionalAddress> {
    Bool Exist;
    Bytes21 Addr;

    static OptionalAddress Empty() { return {}; }
    static OptionalAddress Of(const Bytes21& addr) { return {{}, Bool(true), addr}; }
    static auto Parts(auto& self) { return std::tie(self.Exist, self.Addr); }

    // The position behind the field, or "[OptionalAddress.Parse] seek out of buf len." or the error of
    // the address bytes. When the flag is not set the address is left as it was.
    [[nodiscard]] sys::Result<uint32_t> Parse(sys::ByteView buf, uint32_t seek) {
        if (seek >= buf.size()) return sys::Error("[OptionalAddress.Parse] seek out of buf len.");
        return ParseParts(buf, seek);
    }

    // The Base58Check address when set, else "".
    std::string ShowReadableOrEmpty() const { return Exist.value ? Addr.ToReadable() : std::string(); }

    friend bool operator==(const OptionalAddress&, const OptionalAddress&) = default;
};

}  // namespace tevrin::core::fields
