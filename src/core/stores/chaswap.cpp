#include "core/stores/chaswap.hpp"

#include <algorithm>

#include "core/stores/record_io.hpp"

namespace tevrin::core::stores {

sys::Error Chaswap::SerializeTo(sys::Bytes& out) const {
    // A count that disagrees with the list would write bytes that read back as another record.
    if (AddressCount.value != OnchainTransferFromAndMustSignAddresses.size()) {
        return sys::Error("chaswap address count error");
    }
    IsBeUsed.SerializeTo(out);
    AddressCount.SerializeTo(out);
    for (const auto& addr : OnchainTransferFromAndMustSignAddresses) addr.SerializeTo(out);
    return {};
}

sys::Result<sys::Bytes> Chaswap::Serialize() const { return SerializeRecord(*this); }

sys::Result<uint32_t> Chaswap::Parse(sys::ByteView buf, uint32_t seek) {
    TEVRIN_ASSIGN_OR_RETURN(seek, IsBeUsed.Parse(buf, seek));
    TEVRIN_ASSIGN_OR_RETURN(seek, AddressCount.Parse(buf, seek));
    auto& list = OnchainTransferFromAndMustSignAddresses;
    list.clear();
    // Reserve only what the buffer can hold.
    list.reserve(std::min<size_t>(AddressCount.value, (buf.size() - seek) / fields::Bytes21::kSize));
    for (uint32_t i = 0; i < AddressCount.value; ++i) {
        fields::Bytes21 addr;
        TEVRIN_ASSIGN_OR_RETURN(seek, addr.Parse(buf, seek));
        list.push_back(addr);
    }
    return seek;
}

uint32_t Chaswap::Size() const {
    return IsBeUsed.Size() + AddressCount.Size() +
           static_cast<uint32_t>(fields::Bytes21::kSize * OnchainTransferFromAndMustSignAddresses.size());
}

}  // namespace tevrin::core::stores
