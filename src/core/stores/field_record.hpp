// What every ledger record shares: its binary form written, read and measured from the record's list of
// fields. Each record derives from FieldRecord<Record> and names its fields (and each optional group)
// once in a static Fields(self). Plain values built by the rules and the chain state; any thread.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/fields/field_sequence.hpp"
#include "core/sys/bytes.hpp"
#include "core/sys/error.hpp"

namespace tevrin::core::stores {

template <typename Record>
struct FieldRecord {
    // Appends the record. Only a diamond list can fail to write; then nothing is appended.
    [[nodiscard]] sys::Error SerializeTo(sys::Bytes& out) const {
        const size_t start = out.size();
        sys::Error err = fields::FieldsSerializeTo(Record::Fields(self()), out);
        if (err) out.resize(start);
        return err;
    }
    // The record's bytes, sized up front; the record's write error on failure.
    [[nodiscard]] sys::Result<sys::Bytes> Serialize() const {
        sys::Bytes out;
        out.reserve(self().Size());
        TEVRIN_TRY(self().SerializeTo(out));
        return out;
    }
    // The position behind the record, or the error of the first field that cannot be read; the fields
    // read before it stay filled.
    [[nodiscard]] sys::Result<uint32_t> Parse(sys::ByteView buf, uint32_t seek) {
        return fields::FieldsParse(Record::Fields(static_cast<Record&>(*this)), buf, seek);
    }
    uint32_t Size() const { return fields::FieldsSize(Record::Fields(self())); }

    friend bool operator==(const FieldRecord&, const FieldRecord&) = default;

  private:
    const Record& self() const { return static_cast<const Record&>(*this); }
};

}  // namespace tevrin::core::stores
