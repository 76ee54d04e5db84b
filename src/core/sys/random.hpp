// The process-wide pseudo-random generator (seeded from the clock when the configuration is loaded)
// for choices that need no secrecy, such as which peer to ask. Thread-safe.
// Keys, node IDs and other secrets come from SecureRandom instead.
#pragma once

#include <cstdint>
#include <span>

#include "core/sys/error.hpp"

namespace tevrin::core::sys {

void SeedPseudoRandom(uint64_t seed);

// A value in [0, bound); 0 when bound is 0.
uint64_t PseudoRandom(uint64_t bound);

// Fills the buffer from the operating system's cryptographically secure source (getrandom).
[[nodiscard]] Error SecureRandom(std::span<uint8_t> out);

}  // namespace tevrin::core::sys
