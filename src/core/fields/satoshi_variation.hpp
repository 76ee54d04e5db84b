// A satoshi amount that may be absent: a flag byte, then 8 bytes of satoshi only when the flag is set.
// Plain value used by actions and records; any thread.
#pragma once

#include <cstdint>
#include <tuple>

#include "core/fields/bool_field.hpp"
#include "core/fields/flagged_value.hpp"
#include "core/fields/varuint.hpp"
#include "core/sys/bytes.hpp"
#include "core/sys/error.hpp"

namespace tevrin::core::fields {

struct SatoshiVariation : FlaggedValue<SatoshiVariation> {
    Bool NotEmpty;
    VarUint8 ValueSAT;  // satoshi

    static SatoshiVariation Empty() { return {}; }
    static SatoshiVariation Of(uint64_t satoshi) { return {{}, Bool(true), VarUint8(satoshi)}; }
    static auto Parts(auto& self) { return std::tie(self.NotEmpty, self.ValueSAT); }

    // The position behind the field, or "[SatoshiVariation.Parse] seek out of buf len." or the error of
    // the amount. When the flag is not set the amount is left as it was.
    [[nodiscard]] sys::Result<uint32_t> Parse(sys::ByteView buf, uint32_t seek) {
        if (seek >= buf.size()) return sys::Error("[SatoshiVariation.Parse] seek out of buf len.");
        return ParseParts(buf, seek);
    }

    // The amount in satoshi, 0 when absent.
    uint64_t GetRealSatoshi() const { return NotEmpty.value ? ValueSAT.value : 0; }

    friend bool operator==(const SatoshiVariation&, const SatoshiVariation&) = default;
};

}  // namespace tevrin::core::fields
