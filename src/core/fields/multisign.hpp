// A multi-signature record carried by ordinary transactions: condition counts, public keys, signature
// indexes and signatures. Plain value, any thread; nothing builds or checks multisignatures yet.
#pragma once

#include <cstdint>
#include <vector>

#include "core/fields/bytes_n.hpp"
#include "core/sys/bytes.hpp"
#include "core/sys/error.hpp"

namespace tevrin::core::fields {

struct Multisign {
    uint8_t CondElem = 0;  // number of signatures
    uint8_t CondBase = 0;  // number of public keys
    std::vector<Bytes33> PublicKeyList;
    std::vector<uint8_t> SignatureInds;
    std::vector<Bytes64> SignatureList;

    // Writes the counts, then the first CondBase keys and the first CondElem indexes and signatures.
    // A list shorter than its count is filled with zero entries, so the bytes always match Size().
    void SerializeTo(sys::Bytes& out) const;
    sys::Bytes Serialize() const;
    // The position behind the record, or "buf len too short." (counts or indexes cut off) or
    // "[bytesParse] seek out of buf len." (a key or signature cut off).
    [[nodiscard]] sys::Result<uint32_t> Parse(sys::ByteView buf, uint32_t seek);
    uint32_t Size() const { return 2 + Bytes33::kSize * CondBase + (1 + Bytes64::kSize) * CondElem; }

    friend bool operator==(const Multisign&, const Multisign&) = default;
};

}  // namespace tevrin::core::fields
