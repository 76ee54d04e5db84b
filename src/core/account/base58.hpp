// Base58Check text of byte strings (Bitcoin's alphabet, 4-byte double SHA-256 checksum): how addresses
// are shown to users and read back. Pure functions, callable from any thread.
#pragma once

#include <string>
#include <string_view>

#include "core/sys/bytes.hpp"
#include "core/sys/error.hpp"

namespace tevrin::core::account {

// Longest text Base58CheckDecode reads; a real address is at most 34 characters.
inline constexpr size_t kBase58CheckMaxText = 64;  // characters

std::string Base58CheckEncode(sys::ByteView data);

// The payload of a Base58Check text. Fails with "Character not found in alphabet",
// "base58check data cannot be less than 4 bytes" or "Data and checksum don't match"; a text longer
// than kBase58CheckMaxText fails with the checksum error before any decoding.
[[nodiscard]] sys::Result<sys::Bytes> Base58CheckDecode(std::string_view text);

}  // namespace tevrin::core::account
