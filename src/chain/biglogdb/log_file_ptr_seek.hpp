// The 12-byte pointer from a block-files index record to a body: part-file number, offset and length,
// each 4 bytes big-endian. A plain value, any thread.
#pragma once

#include <cstdint>

#include "core/sys/bytes.hpp"
#include "core/sys/error.hpp"

namespace tevrin::chain::biglogdb {

struct LogFilePtrSeek {
    static constexpr uint32_t kSize = 12;  // bytes

    uint32_t Filenum = 0;   // part-file number
    uint32_t Fileseek = 0;  // bytes from the start of the part file
    uint32_t Valsize = 0;   // bytes of the body

    void SerializeTo(core::sys::Bytes& out) const;
    core::sys::Bytes Serialize() const;
    // The position after the pointer, or "data size error" when fewer than 12 bytes remain.
    [[nodiscard]] core::sys::Result<uint32_t> Parse(core::sys::ByteView buf, uint32_t seek);
    uint32_t Size() const { return kSize; }

    friend bool operator==(const LogFilePtrSeek&, const LogFilePtrSeek&) = default;
};

}  // namespace tevrin::chain::biglogdb
