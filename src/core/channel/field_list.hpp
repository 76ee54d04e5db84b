// Counted lists of fixed-width fields inside the channel documents and the exchange evidence (addresses,
// half checkers, signatures): the count is a separate field read before the list. Pure, any thread.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "core/sys/bytes.hpp"
#include "core/sys/error.hpp"

namespace tevrin::core::channel {

// Reads `count` fields of type T at `seek` into `list` (replacing it); the first one that cannot be read
// ends the parse with its error. Room is reserved only for what the buffer can still hold.
template <typename T>
sys::Result<uint32_t> ParseFieldList(sys::ByteView buf, uint32_t seek, uint32_t count, std::vector<T>& list) {
    list.clear();
    const size_t room = seek < buf.size() ? (buf.size() - seek) / T::kSize : 0;
    list.reserve(std::min<size_t>(count, room));
    for (uint32_t i = 0; i < count; ++i) {
        T item;
        TEVRIN_ASSIGN_OR_RETURN(seek, item.Parse(buf, seek));
        list.push_back(item);
    }
    return seek;
}

template <typename T>
void SerializeFieldList(const std::vector<T>& list, sys::Bytes& out) {
    for (const T& item : list) item.SerializeTo(out);
}

}  // namespace tevrin::core::channel
