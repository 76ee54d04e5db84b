// SHA3-256 (FIPS 202) of byte strings: the transaction hashes and the merkle tree's nodes. Pure
// functions, any thread; the digest state lives on the caller's stack.
#pragma once

#include "core/fields/bytes_n.hpp"
#include "core/sys/bytes.hpp"

namespace tevrin::core::transactions {

fields::Bytes32 Sha3_256(sys::ByteView data);

// SHA3-256 of `left` followed by `right` (64 bytes): one merkle node.
fields::Bytes32 Sha3_256Pair(const fields::Bytes32& left, const fields::Bytes32& right);

}  // namespace tevrin::core::transactions
