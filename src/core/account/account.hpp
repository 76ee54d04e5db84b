// Accounts: a secp256k1 key pair with its address, made from a private key, a password or the system's
// secure random source. Built by the HTTP services, the miners' configuration and tests; any thread.
#pragma once

#include <string>
#include <string_view>

#include "core/account/signature.hpp"
#include "core/fields/bytes_n.hpp"
#include "core/sys/bytes.hpp"
#include "core/sys/error.hpp"

namespace tevrin::core::account {

struct Account {
    std::string AddressReadable;  // Base58Check of Address
    fields::Bytes21 Address;
    fields::Bytes33 PublicKey;   // compressed
    fields::Bytes32 PrivateKey;  // the scalar, big-endian
    SigningKey Private;
};

// The account of a 32-byte private key. Fails with "invalid length, need 256 bits",
// "invalid private key, >=N", "invalid private key, zero or negative" or "invalid private key".
[[nodiscard]] sys::Result<Account> GetAccountByPriviteKey(sys::ByteView private_key);

// The account whose private key is SHA-256 of the password. Never refused.
Account CreateAccountByPassword(std::string_view password);

// An account from 32 bytes of the operating system's secure random source. Never refused.
Account CreateNewRandomAccount();

}  // namespace tevrin::core::account
