// The shared write path of the ledger records: every record appends itself with SerializeTo (which may
// only fail on a diamond list) and Serialize wraps that into owned bytes. Pure, any thread.
#pragma once

#include "core/sys/bytes.hpp"
#include "core/sys/error.hpp"

namespace tevrin::core::stores {

// The record's bytes, sized up front from Size(); the record's write error on failure.
template <typename Record>
[[nodiscard]] sys::Result<sys::Bytes> SerializeRecord(const Record& record) {
    sys::Bytes out;
    out.reserve(record.Size());
    TEVRIN_TRY(record.SerializeTo(out));
    return out;
}

}  // namespace tevrin::core::stores
