/*
 * Wraps the library's SHA3-256, in one call for a single byte string and incrementally for a pair.
 */
#include "core/transactions/sha3.hpp"

#include "vexlo/hashes/sha3_256.hpp"

namespace tevrin::core::transactions {

fields::Bytes32 Sha3_256(sys::ByteView data) {
    fields::Bytes32 out;
    vexlo::Sha3_256Digest(data.data(), data.size(), out.bytes.data());
    return out;
}

fields::Bytes32 Sha3_256Pair(const fields::Bytes32& left, const fields::Bytes32& right) {
    // Updating twice gives the digest of the joined bytes without building a 64-byte buffer;
    // swapping the sides changes the result.
    vexlo::Sha3_256 sponge;
    sponge.Update(left.bytes.data(), left.bytes.size());
    sponge.Update(right.bytes.data(), right.bytes.size());
    fields::Bytes32 out;
    sponge.Final(out.bytes.data());
    return out;
}

}  // namespace tevrin::core::transactions
