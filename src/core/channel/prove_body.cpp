#include "core/channel/prove_body.hpp"

#include "core/channel/digest.hpp"
#include "core/fields/field_sequence.hpp"

namespace tevrin::core::channel {

void ChannelChainTransferProveBodyInfo::SerializeTo(sys::Bytes& out) const {
    // No field of a prove body can fail to write.
    (void)fields::FieldsSerializeTo(Fields(*this), out);
}

sys::Bytes ChannelChainTransferProveBodyInfo::Serialize() const {
    sys::Bytes out;
    out.reserve(Size());
    SerializeTo(out);
    return out;
}

sys::Result<uint32_t> ChannelChainTransferProveBodyInfo::Parse(sys::ByteView buf, uint32_t seek) {
    return fields::FieldsParse(Fields(*this), buf, seek);
}

uint32_t ChannelChainTransferProveBodyInfo::Size() const { return fields::FieldsSize(Fields(*this)); }

fields::Bytes16 ChannelChainTransferProveBodyInfo::GetSignStuffHashHalfChecker() const {
    return Sha3Of(Serialize()).GetHalfChecker();
}

}  // namespace tevrin::core::channel
