// Keccak-512 with the competition's pad byte 01 (not SHA3-512): one of the sixteen functions of the
// vexlo core. Built on the caller's stack by the vexlo core and by tests; an instance belongs to one
// thread at a time, and separate instances may run on any number of threads at once.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vexlo/hashes/digest512.hpp"
#include "vexlo/hashes/keccak_f1600.hpp"

namespace tevrin::vexlo {

// Init() (re)starts a digest; Update takes any split of the message; Final writes kDigest512Size bytes.
using Keccak512 = KeccakSponge</*rate, bytes*/ 72, /*pad byte*/ 0x01, kDigest512Size>;

// One-shot digest of kDigest512Size bytes; a 32-byte message takes a single padded block directly.
void Keccak512Digest(const uint8_t* data, size_t size, uint8_t* digest);

}  // namespace tevrin::vexlo
