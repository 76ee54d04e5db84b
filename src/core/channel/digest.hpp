// SHA3-256 of a byte string as a 32-byte field: the sign hashes and half checkers of the channel
// documents and the exchange evidence. Pure, any thread.
#pragma once

#include "core/fields/bytes_n.hpp"
#include "core/sys/bytes.hpp"
#include "vexlo/hashes/sha3_256.hpp"

namespace tevrin::core::channel {

inline fields::Bytes32 Sha3Of(sys::ByteView data) {
    fields::Bytes32 out;
    vexlo::Sha3_256Digest(data.data(), data.size(), out.bytes.data());
    return out;
}

}  // namespace tevrin::core::channel
