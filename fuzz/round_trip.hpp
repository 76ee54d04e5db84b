// The checks the parser fuzz targets share: a failed read must say why, a successful one stays inside
// the buffer, and bytes written back equal those read but for flag bytes above 1, which come back as 1.
// Each target runs its checks at the start of the input and one byte in. Single fuzzing thread.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <optional>

#include "core/sys/bytes.hpp"
#include "core/sys/error.hpp"

namespace tevrin::fuzz {

inline void Require(bool ok) {
    if (!ok) std::abort();
}

// The bytes a read from `seek` took; nothing, once the failure is checked to say why, when it failed.
inline std::optional<core::sys::ByteView> BytesRead(core::sys::ByteView buf, uint32_t seek,
                                                    const core::sys::Result<uint32_t>& next) {
    if (!next.ok()) {
        Require(!next.error().text().empty());
        return std::nullopt;
    }
    Require(*next >= seek && *next <= buf.size());
    return buf.subspan(seek, *next - seek);
}

inline void RequireWrittenAsRead(core::sys::ByteView out, core::sys::ByteView read) {
    Require(out.size() == read.size());
    for (size_t i = 0; i < read.size(); ++i) Require(out[i] == read[i] || (out[i] == 1 && read[i] > 1));
}

template <typename Check>
int AtStartAndOneIn(const uint8_t* data, size_t size, Check check) {
    const core::sys::ByteView buf(data, size);
    check(buf, 0);
    if (size > 0) check(buf, 1);
    return 0;
}

}  // namespace tevrin::fuzz
