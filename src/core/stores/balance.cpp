#include "core/stores/balance.hpp"

#include "core/stores/record_io.hpp"

namespace tevrin::core::stores {

sys::Error Balance::SerializeTo(sys::Bytes& out) const {
    Diamond.SerializeTo(out);
    Satoshi.SerializeTo(out);
    Tevrin.SerializeTo(out);
    return {};
}

sys::Result<sys::Bytes> Balance::Serialize() const { return SerializeRecord(*this); }

sys::Result<uint32_t> Balance::Parse(sys::ByteView buf, uint32_t seek) {
    TEVRIN_ASSIGN_OR_RETURN(seek, Diamond.Parse(buf, seek));
    TEVRIN_ASSIGN_OR_RETURN(seek, Satoshi.Parse(buf, seek));
    TEVRIN_ASSIGN_OR_RETURN(seek, Tevrin.Parse(buf, seek));
    return seek;
}

uint32_t Balance::Size() const { return Diamond.Size() + Satoshi.Size() + Tevrin.Size(); }

Balance NewEmptyBalance() { return Balance{}; }

Balance NewBalanceWithAmount(const fields::Amount& amount) {
    Balance b;
    b.Tevrin = amount;
    return b;
}

}  // namespace tevrin::core::stores
