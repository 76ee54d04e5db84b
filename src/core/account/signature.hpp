// secp256k1 ECDSA over 32-byte hashes: the signing key, the 64-byte signature form (r then s) and
// verification. Signing uses RFC 6979 nonces and gives low s. Any thread: the curve context is made once,
// on first use, and only read afterwards.
#pragma once

#include <array>
#include <cstdint>

#include "core/fields/bytes_n.hpp"
#include "core/sys/bytes.hpp"
#include "core/sys/error.hpp"

namespace tevrin::core::account {

inline constexpr size_t kPrivateKeySize = 32;  // bytes
inline constexpr size_t kPublicKeySize = 33;   // bytes, compressed
inline constexpr size_t kSignatureSize = 64;   // bytes
inline constexpr size_t kHashSize = 32;        // bytes

// The group order N of secp256k1, big-endian.
inline constexpr std::array<uint8_t, 32> kCurveOrder = {
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE,
    0xBA, 0xAE, 0xDC, 0xE6, 0xAF, 0x48, 0xA0, 0x3B, 0xBF, 0xD2, 0x5E, 0x8C, 0xD0, 0x36, 0x41, 0x41};

// A private scalar in 1..N-1. Its bytes are wiped when it goes and never printed.
class SigningKey {
  public:
    SigningKey() = default;  // an unusable key until assigned from Create
    SigningKey(const SigningKey& other) = default;
    SigningKey& operator=(const SigningKey& other) = default;
    ~SigningKey();

    // A key from 32 big-endian bytes, or "invalid private key" when they are 0 or not below N.
    [[nodiscard]] static sys::Result<SigningKey> Create(sys::ByteView secret);

    // The compressed public key.
    fields::Bytes33 PublicKey() const;

    // The 64-byte signature of a 32-byte hash; deterministic, low s. Fails only for an unusable key
    // ("invalid private key").
    [[nodiscard]] sys::Result<fields::Bytes64> Sign(const fields::Bytes32& hash) const;

  private:
    std::array<uint8_t, kPrivateKeySize> secret_{};
    bool valid_ = false;
};

struct SignatureRS {
    std::array<uint8_t, 32> r;  // big-endian
    std::array<uint8_t, 32> s;  // big-endian
};

// r and s of the 64-byte form, or "Signature format error" for any other length.
[[nodiscard]] sys::Result<SignatureRS> ParseSignatureByte64(sys::ByteView signature);

// An empty Error when `signature` (either s) is a valid signature of `hash` by `public_key` (any SEC 1
// encoding). Otherwise "Hash length is not 32", "Signature format error", "Public key format error", or
// "Address %s verify signature fail." with the key's readable version-0 address. Allocates nothing on
// success.
[[nodiscard]] sys::Error CheckSignByHash32(sys::ByteView hash, sys::ByteView public_key,
                                           sys::ByteView signature);

}  // namespace tevrin::core::account
