// Test helpers for the raw keys and values of the stores: the bytes of a text, and two byte strings
// joined. Any thread.
#pragma once

#include <string_view>

#include "core/sys/bytes.hpp"

namespace tevrin::testing {

inline core::sys::Bytes B(std::string_view text) { return core::sys::Bytes(text.begin(), text.end()); }

inline core::sys::Bytes Cat(core::sys::ByteView a, core::sys::ByteView b) {
    core::sys::Bytes out(a.begin(), a.end());
    out.insert(out.end(), b.begin(), b.end());
    return out;
}

}  // namespace tevrin::testing
