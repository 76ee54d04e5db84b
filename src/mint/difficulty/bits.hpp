// Bit strings of the compact-form conversions: one byte per bit (0 or 1), most significant bit of the
// first byte first. Pure functions, any thread.
#pragma once

#include <cstdint>
#include <vector>

#include "core/sys/bytes.hpp"

namespace tevrin::mint::difficulty {

using Bits = std::vector<uint8_t>;

// Every bit of the bytes, most significant first.
Bits BytesToBits(core::sys::ByteView bytes);

// Packs 8 bits at a time, most significant first; bits left over after the last full byte are dropped.
core::sys::Bytes BitsToBytes(const Bits& bits);

}  // namespace tevrin::mint::difficulty
