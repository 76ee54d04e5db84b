// One signature as transactions and bills carry it: the 33-byte compressed public key, then the 64-byte
// signature (r then s). Plain value, any thread.
#pragma once

#include <cstdint>

#include "core/fields/bytes_n.hpp"
#include "core/fields/serialized.hpp"
#include "core/sys/bytes.hpp"
#include "core/sys/error.hpp"

namespace tevrin::core::fields {

struct Sign {
    static constexpr uint32_t kSize = Bytes33::kSize + Bytes64::kSize;  // bytes

    Bytes33 PublicKey;
    Bytes64 Signature;

    void SerializeTo(sys::Bytes& out) const {
        PublicKey.SerializeTo(out);
        Signature.SerializeTo(out);
    }
    sys::Bytes Serialize() const { return SerializedBytes(*this); }
    // The position behind the 97 bytes, or "[bytesParse] seek out of buf len.".
    [[nodiscard]] sys::Result<uint32_t> Parse(sys::ByteView buf, uint32_t seek) {
        TEVRIN_ASSIGN_OR_RETURN(seek, PublicKey.Parse(buf, seek));
        return Signature.Parse(buf, seek);
    }
    uint32_t Size() const { return kSize; }

    // The version-0 address of PublicKey.
    Bytes21 GetAddress() const;

    friend bool operator==(const Sign&, const Sign&) = default;
};

// A placeholder before signing: zero key and zero signature.
inline Sign CreateEmptySign() { return Sign{}; }

}  // namespace tevrin::core::fields
