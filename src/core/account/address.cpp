/*
 * Derives addresses by hashing a public key with SHA-256 and then RIPEMD-160 behind a version
 * prefix, and turns readable text back into the 21-byte form after checking its length, checksum
 * and version.
 */
#include "core/account/address.hpp"

#include <array>

#include "core/account/base58.hpp"
#include "core/account/digests.hpp"

namespace tevrin::core::account {

sys::Bytes NewAddressFromPublicKey(sys::ByteView version, sys::ByteView public_key) {
    std::array<uint8_t, kSha256Size> sha;
    std::array<uint8_t, kRipemd160Size> ripe;
    Sha256(public_key, sha);
    Ripemd160(sha, ripe);
    // The version may have any length, so the result is that length plus 20 bytes; the fixed-size
    // variant below always has one version byte.
    sys::Bytes address(version.begin(), version.end());
    address.insert(address.end(), ripe.begin(), ripe.end());
    return address;
}

fields::Bytes21 AddressFromPublicKey(sys::ByteView public_key) {
    static_assert(1 + kRipemd160Size == fields::Bytes21::kSize);
    std::array<uint8_t, kSha256Size> sha;
    std::array<uint8_t, kRipemd160Size> ripe;
    Sha256(public_key, sha);
    Ripemd160(sha, ripe);
    fields::Bytes21 address;
    address.bytes[0] = kAddressVersion;
    std::copy(ripe.begin(), ripe.end(), address.bytes.begin() + 1);
    return address;
}

sys::Result<fields::Bytes21> CheckReadableAddress(std::string_view text) {
    if (text.size() > kReadableAddressMax) return sys::Error("Address format error");
    auto payload = Base58CheckDecode(text);
    // The decoder's separate reasons, such as a foreign character or a wrong checksum, are merged
    // into one error for the caller.
    if (!payload.ok()) return sys::Error("Address format error");
    // A decoded payload is never empty: the number has at least 5 bytes.
    if (payload->front() > kAddressVersionMax) return sys::Error("Address version error");
    return fields::Bytes21(*payload);
}

}  // namespace tevrin::core::account
