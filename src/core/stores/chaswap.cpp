#include "core/stores/chaswap.hpp"

namespace tevrin::core::stores {

sys::Error Chaswap::SerializeTo(sys::Bytes& out) const {
    // A count that disagrees with the list would write bytes that read back as another record.
    if (AddressCount.value != OnchainTransferFromAndMustSignAddresses.size()) {
        return sys::Error("chaswap address count error");
    }
    return FieldRecord::SerializeTo(out);
}

}  // namespace tevrin::core::stores
