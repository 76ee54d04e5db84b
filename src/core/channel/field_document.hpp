// What the channel documents and the exchange evidence share: their wire form written, read and measured
// from the document's list of fields, and the bytes of a leading part of it (what the signers sign). Each
// document derives from FieldDocument<Document> and names its fields once in a static Fields(self); no
// field of a document can fail to write. Plain values used by one task at a time.
#pragma once

#include <cstdint>

#include "core/fields/field_sequence.hpp"
#include "core/sys/bytes.hpp"
#include "core/sys/error.hpp"

namespace tevrin::core::channel {

// The bytes of fields that cannot fail to write.
template <typename Tuple>
sys::Bytes FieldsBytes(const Tuple& fields) {
    sys::Bytes out;
    out.reserve(fields::FieldsSize(fields));
    (void)fields::FieldsSerializeTo(fields, out);
    return out;
}

template <typename Document>
struct FieldDocument {
    // Writes counts as they are and lists as they are held.
    void SerializeTo(sys::Bytes& out) const {
        (void)fields::FieldsSerializeTo(Document::Fields(self()), out);
    }
    sys::Bytes Serialize() const { return FieldsBytes(Document::Fields(self())); }
    // The position behind the document, or the error of the first field that cannot be read.
    [[nodiscard]] sys::Result<uint32_t> Parse(sys::ByteView buf, uint32_t seek) {
        return fields::FieldsParse(Document::Fields(static_cast<Document&>(*this)), buf, seek);
    }
    uint32_t Size() const { return fields::FieldsSize(Document::Fields(self())); }

  private:
    const Document& self() const { return static_cast<const Document&>(*this); }
};

}  // namespace tevrin::core::channel
