// SHA-256 and RIPEMD-160 of byte strings, for addresses and the Base58Check checksum.
// Free functions, callable from any thread; each thread keeps one hashing context per algorithm,
// made on its first call and reused, so a hash allocates nothing.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "core/sys/bytes.hpp"

namespace tevrin::core::account {

inline constexpr size_t kSha256Size = 32;     // bytes
inline constexpr size_t kRipemd160Size = 20;  // bytes

void Sha256(sys::ByteView data, std::span<uint8_t, kSha256Size> out);
std::array<uint8_t, kSha256Size> Sha256(sys::ByteView data);

void Ripemd160(sys::ByteView data, std::span<uint8_t, kRipemd160Size> out);
std::array<uint8_t, kRipemd160Size> Ripemd160(sys::ByteView data);

}  // namespace tevrin::core::account
