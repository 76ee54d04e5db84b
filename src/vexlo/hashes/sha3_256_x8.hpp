// SHA3-256 of eight messages at once, each shorter than one block, for the nonce search: one
// permutation of eight states held lane by lane in 512-bit vectors. Declarations only; the code is
// processor-specific and is called only where Sha3_256X8Available() says so. Any thread.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tevrin::vexlo {

inline constexpr size_t kSha3_256Rate = 136;  // bytes absorbed per permutation
inline constexpr size_t kSha3_256Ways = 8;    // messages per call

// A message shorter than kSha3_256Rate bytes followed by its padding (0x06 behind the message, 0x80
// in the last byte): exactly the block that SHA3-256 permutes once.
using Sha3_256PaddedBlock = uint8_t[kSha3_256Rate];

// True where this processor has AVX-512 and fast paths are allowed.
bool Sha3_256X8Available();

// digests[k] = SHA3-256 of the message padded in blocks[k], for k < kSha3_256Ways.
void Sha3_256X8Avx512(const Sha3_256PaddedBlock* blocks, uint8_t (*digests)[32]);

// Pads a message of `size` < kSha3_256Rate bytes into `block`.
void Sha3_256Pad(const uint8_t* message, size_t size, Sha3_256PaddedBlock& block);

}  // namespace tevrin::vexlo
