// SHA3-256 of FIPS 202 (pad byte 06): the first step of the vexlo block hash, over a block's head and
// meta. Built on the caller's stack by the block hash and the nonce search; an instance belongs to one
// thread at a time, and separate instances may run on any number of threads at once.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vexlo/hashes/keccak_f1600.hpp"

namespace tevrin::vexlo {

inline constexpr size_t kSha3_256Size = 32;  // bytes

// Init() (re)starts a digest; Update takes any split of the message; Final writes kSha3_256Size bytes.
using Sha3_256 = KeccakSponge</*rate, bytes*/ 136, /*pad byte*/ 0x06, kSha3_256Size>;

// One-shot digest of kSha3_256Size bytes.
void Sha3_256Digest(const uint8_t* data, size_t size, uint8_t* digest);

}  // namespace tevrin::vexlo
