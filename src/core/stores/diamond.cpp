#include "core/stores/diamond.hpp"

#include "core/stores/record_io.hpp"

namespace tevrin::core::stores {

sys::Error Diamond::SerializeTo(sys::Bytes& out) const {
    Status.SerializeTo(out);
    Address.SerializeTo(out);
    return {};
}

sys::Result<sys::Bytes> Diamond::Serialize() const { return SerializeRecord(*this); }

sys::Result<uint32_t> Diamond::Parse(sys::ByteView buf, uint32_t seek) {
    TEVRIN_ASSIGN_OR_RETURN(seek, Status.Parse(buf, seek));
    TEVRIN_ASSIGN_OR_RETURN(seek, Address.Parse(buf, seek));
    return seek;
}

Diamond NewDiamond(const fields::Bytes21& owner) {
    Diamond d;
    d.Address = owner;
    return d;
}

}  // namespace tevrin::core::stores
