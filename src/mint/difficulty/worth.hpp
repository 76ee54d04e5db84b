// Work values of hashes and compact forms, and the hash-rate text. Used by the mining pool's accounting
// and the hash-rate figures of the HTTP interface. Pure functions, any thread.
#pragma once

#include <gmpxx.h>

#include <cstdint>
#include <string>

#include "core/sys/bytes.hpp"

namespace tevrin::mint::difficulty {

// Grows with the hash's leading zero bytes: the complements of the first three bytes from the first
// non-zero one, followed by as many zero bytes as the hash has leading zero bytes; 256^32 for all zeros.
mpz_class CalculateHashWorth(core::sys::ByteView hash);

// The work value of the compact form's second-generation target with fill 1.
mpz_class CalculateDifficultyWorth(uint32_t compact);

// A hash rate as text with three decimals and a unit letter, e.g. "1.234GH/s".
std::string ConvertPowPowerToShowFormat(const mpz_class& rate);

}  // namespace tevrin::mint::difficulty
