// The whole-value form of a field or record whose append cannot fail: its bytes in a buffer sized up
// front from its Size(). Used by the fields' and records' Serialize; pure, any thread.
#pragma once

#include "core/sys/bytes.hpp"

namespace tevrin::core::fields {

template <typename Value>
sys::Bytes SerializedBytes(const Value& value) {
    sys::Bytes out;
    out.reserve(value.Size());
    value.SerializeTo(out);
    return out;
}

}  // namespace tevrin::core::fields
