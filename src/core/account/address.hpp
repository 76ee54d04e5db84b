// Addresses: derivation from a public key and the check of address text that users or the
// configuration enter. Pure functions, any thread.
#pragma once

#include <string_view>

#include "core/fields/bytes_n.hpp"
#include "core/sys/bytes.hpp"
#include "core/sys/error.hpp"

namespace tevrin::core::account {

inline constexpr uint8_t kAddressVersion = 0;      // version of every address made from a key
inline constexpr uint8_t kAddressVersionMax = 2;   // highest version address text may carry
inline constexpr size_t kReadableAddressMax = 34;  // characters

// The version bytes followed by RIPEMD-160(SHA-256(public_key)).
sys::Bytes NewAddressFromPublicKey(sys::ByteView version, sys::ByteView public_key);

// The version-0 address of a public key.
fields::Bytes21 AddressFromPublicKey(sys::ByteView public_key);

// The address a Base58Check text names, or "Address format error" / "Address version error".
// A payload shorter than 21 bytes is accepted and held followed by zero bytes; a longer one is cut at 21.
[[nodiscard]] sys::Result<fields::Bytes21> CheckReadableAddress(std::string_view text);

}  // namespace tevrin::core::account
