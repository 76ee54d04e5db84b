// The signature checks the channel documents share: whether a signature is by the key of an address,
// over a given hash. Pure, any thread.
#pragma once

#include <span>
#include <string_view>

#include "core/fields/bytes_n.hpp"
#include "core/fields/sign.hpp"
#include "core/sys/error.hpp"

namespace tevrin::core::channel {

// Whether `sign` is a signature of `hash` by a key that makes `address`.
bool SignedBy(const fields::Sign& sign, const fields::Bytes21& address, const fields::Bytes32& hash);

// Each address signed `hash` with the signature at its place (the lists are of equal length). Fails with
// "Address not match, need %s nut got %s." when a signature's key makes another address, else with
// `verify_fail` (one %s: the address) when the signature does not verify.
[[nodiscard]] sys::Error CheckSignersInOrder(std::span<const fields::Bytes21> addresses,
                                             std::span<const fields::Sign> signs, const fields::Bytes32& hash,
                                             std::string_view verify_fail);

}  // namespace tevrin::core::channel
