// The two generations of the 4-byte compact form of a proof-of-work target, and the target as a big
// integer. Blocks below DifficultyV2SwitchHeight use the first generation, the others the second; both
// must stay exactly as they are, since stored blocks were accepted under them. Pure functions, any thread.
#pragma once

#include <gmpxx.h>

#include <cstdint>

#include "core/fields/bytes_n.hpp"
#include "core/sys/bytes.hpp"

namespace tevrin::mint::difficulty {

using Target = core::fields::Bytes32;

// First generation. Decode: 255 - b0 zero bits, a 1 bit, then the 24 bits of b1 b2 b3, packed into the
// start of 32 zero bytes. Encode counts the first 1 bit among the 24, so the pair is not an inverse.
Target Uint32ToHash_v1(uint32_t compact);
Target Uint32ToHash256_v1(uint32_t compact);
// Stops the program when the value is not 32 bytes long (a caller's fault).
uint32_t Hash256ToUint32_v1(core::sys::ByteView hash);

// Second generation. Decode: 255 - b0 zero bits, the 24 bits of b1 b2 b3, then `fill` bits (0 or 1) up
// to 256 bits. Encode is its inverse on the leading 24 significant bits; bits past the end count as 1.
Target DifficultyUint32ToHashEx(uint32_t compact, uint8_t fill);
uint32_t DifficultyHashToUint32(core::sys::ByteView hash);

// A target read as a big-endian number.
mpz_class DifficultyHashToBig(core::sys::ByteView hash);
// The value's big-endian bytes left-padded to 32; a value needing more than 32 bytes gives 32 bytes of
// 0xFF (a negative value gives zero bytes).
Target BigToHash256_v1(const mpz_class& value);
Target DifficultyBigToHash(const mpz_class& value);

mpz_class Uint32ToBig_v1(uint32_t compact);
uint32_t BigToUint32_v1(const mpz_class& value);
// The second generation with fill 0, as targets are.
mpz_class DifficultyUint32ToBig(uint32_t compact);
uint32_t DifficultyBigToUint32(const mpz_class& value);

}  // namespace tevrin::mint::difficulty
