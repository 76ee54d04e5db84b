// What the flag-prefixed fields share (an optional address, an optional satoshi amount): a flag byte,
// then a fixed-width value only while the flag is set. Each derives from FlaggedValue<Field> and names
// its flag and value once in a static Parts(self). Plain values, any thread.
#pragma once

#include <cstdint>

#include "core/fields/bool_field.hpp"
#include "core/fields/serialized.hpp"
#include "core/sys/bytes.hpp"
#include "core/sys/error.hpp"

namespace tevrin::core::fields {

template <typename Field>
struct FlaggedValue {
    void SerializeTo(sys::Bytes& out) const {
        const auto& [flag, value] = Field::Parts(self());
        flag.SerializeTo(out);
        if (flag.value) value.SerializeTo(out);
    }
    sys::Bytes Serialize() const { return SerializedBytes(*this); }
    uint32_t Size() const {
        const auto& [flag, value] = Field::Parts(self());
        return flag.value ? Bool::kSize + value.Size() : Bool::kSize;
    }

    friend bool operator==(const FlaggedValue&, const FlaggedValue&) = default;

  protected:
    // Reads the flag, then the value only when the flag is set (else the value is left as it was). The
    // position behind the field, or the error of the part that cannot be read.
    [[nodiscard]] sys::Result<uint32_t> ParseParts(sys::ByteView buf, uint32_t seek) {
        auto [flag, value] = Field::Parts(static_cast<Field&>(*this));
        TEVRIN_ASSIGN_OR_RETURN(seek, flag.Parse(buf, seek));
        if (flag.value) {
            TEVRIN_ASSIGN_OR_RETURN(seek, value.Parse(buf, seek));
        }
        return seek;
    }

  private:
    const Field& self() const { return static_cast<const Field&>(*this); }
};

}  // namespace tevrin::core::fields
