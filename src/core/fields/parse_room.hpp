// Bounds check shared by the field parsers: whether `n` bytes can be read at `seek` of a buffer and the
// position behind them still fits the 32-bit positions the formats use. Pure, any thread.
#pragma once

#include <cstdint>
#include <limits>

#include "core/sys/bytes.hpp"

namespace tevrin::core::fields {

inline bool HasRoom(sys::ByteView buf, uint32_t seek, uint64_t n) {
    return seek <= buf.size() && buf.size() - seek >= n && seek + n <= std::numeric_limits<uint32_t>::max();
}

}  // namespace tevrin::core::fields
