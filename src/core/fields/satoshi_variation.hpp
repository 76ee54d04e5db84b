// A satoshi amount that may be absent: a flag byte, then 8 bytes of satoshi only when the flag is set.
// Plain value used by actions and records; any thread.
#pragma once

#include <cstdint>

#include "core/fields/bool_field.hpp"
#include "core/fields/varuint.hpp"
#include "core/sys/bytes.hpp"
#include "core/sys/error.hpp"

namespace tevrin::core::fields {

struct SatoshiVariation {
    Bool NotEmpty;
    VarUint8 ValueSAT;  // satoshi

    static SatoshiVariation Empty() { return {}; }
    static SatoshiVariation Of(uint64_t satoshi) { return {Bool(true), VarUint8(satoshi)}; }

    void SerializeTo(sys::Bytes& out) const {
        NotEmpty.SerializeTo(out);
        if (NotEmpty.value) ValueSAT.SerializeTo(out);
    }
    sys::Bytes Serialize() const {
        sys::Bytes out;
        out.reserve(Size());
        SerializeTo(out);
        return out;
    }
    // The position behind the field, or "[SatoshiVariation.Parse] seek out of buf len." or the error of
    // the amount. When the flag is not set the amount is left as it was.
    [[nodiscard]] sys::Result<uint32_t> Parse(sys::ByteView buf, uint32_t seek) {
        if (seek >= buf.size()) return sys::Error("[SatoshiVariation.Parse] seek out of buf len.");
        TEVRIN_ASSIGN_OR_RETURN(seek, NotEmpty.Parse(buf, seek));
        if (NotEmpty.value) {
            TEVRIN_ASSIGN_OR_RETURN(seek, ValueSAT.Parse(buf, seek));
        }
        return seek;
    }
    uint32_t Size() const { return NotEmpty.value ? Bool::kSize + VarUint8::kSize : Bool::kSize; }

    // The amount in satoshi, 0 when absent.
    uint64_t GetRealSatoshi() const { return NotEmpty.value ? ValueSAT.value : 0; }

    friend bool operator==(const SatoshiVariation&, const SatoshiVariation&) = default;
};

}  // namespace tevrin::core::fields
