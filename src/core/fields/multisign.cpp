/*
 * Writes and reads the record as one contiguous run: signature count, key count, keys, indexes,
 * then signatures. Both directions take the list lengths from the two count bytes, so a caller
 * filling the lists must set CondElem and CondBase to match before writing.
 */
#include "core/fields/multisign.hpp"

#include <algorithm>

#include "core/fields/parse_room.hpp"
#include "core/fields/serialized.hpp"

namespace tevrin::core::fields {
namespace {

// Appends the first `count` entries of `list`, zero entries where the list runs out.
template <typename T>
void AppendFirst(const std::vector<T>& list, size_t count, sys::Bytes& out) {
    // Entries past `count` are not written, so a longer list does not survive a round trip.
    for (size_t i = 0; i < count; ++i) {
        if (i < list.size()) {
            list[i].SerializeTo(out);
        } else {
            T{}.SerializeTo(out);
        }
    }
}

}  // namespace

void Multisign::SerializeTo(sys::Bytes& out) const {
    out.push_back(CondElem);
    out.push_back(CondBase);
    AppendFirst(PublicKeyList, CondBase, out);
    for (size_t i = 0; i < CondElem; ++i) out.push_back(i < SignatureInds.size() ? SignatureInds[i] : 0);
    AppendFirst(SignatureList, CondElem, out);
}

sys::Bytes Multisign::Serialize() const { return SerializedBytes(*this); }

sys::Result<uint32_t> Multisign::Parse(sys::ByteView buf, uint32_t seek) {
    if (!HasRoom(buf, seek, 2)) return sys::Error("buf len too short.");
    // The fields are filled in place, so a later failure leaves the record partly overwritten.
    CondElem = buf[seek];
    CondBase = buf[seek + 1];
    seek += 2;
    // Reserve no more than the buffer can hold.
    const size_t left = buf.size() - seek;
    PublicKeyList.clear();
    // With CondBase 255 and 66 bytes left, this reserves 2 keys and the third Parse fails.
    PublicKeyList.reserve(std::min<size_t>(CondBase, left / Bytes33::kSize));
    for (unsigned i = 0; i < CondBase; ++i) {
        Bytes33 key;
        TEVRIN_ASSIGN_OR_RETURN(seek, key.Parse(buf, seek));
        PublicKeyList.push_back(key);
    }
    SignatureInds.clear();
    // Must pass before the iterators below are formed.
    if (!HasRoom(buf, seek, CondElem)) return sys::Error("buf len too short.");
    SignatureInds.assign(buf.begin() + seek, buf.begin() + seek + CondElem);
    seek += CondElem;
    SignatureList.clear();
    SignatureList.reserve(std::min<size_t>(CondElem, (buf.size() - seek) / Bytes64::kSize));
    for (unsigned i = 0; i < CondElem; ++i) {
        Bytes64 sig;
        TEVRIN_ASSIGN_OR_RETURN(seek, sig.Parse(buf, seek));
        SignatureList.push_back(sig);
    }
    return seek;
}

}  // namespace tevrin::core::fields
