#include "core/channel/exchange_evidence.hpp"

#include "core/account/signature.hpp"
#include "core/channel/digest.hpp"
#include "core/channel/field_list.hpp"

namespace tevrin::core::channel {

sys::Bytes ChannelAmountAndOnChainAmountTransferEachOtherByAtomicExchange::SerializeNoSign() const {
    sys::Bytes out;
    out.reserve(Size());
    ChannelTranferProveBodyHashChecker.SerializeTo(out);
    OnChainTranferToAddress.SerializeTo(out);
    OnChainTranferAmount.SerializeTo(out);
    AddressCount.SerializeTo(out);
    SerializeFieldList(OnchainTransferFromAndMustSignAddresses, out);
    return out;
}

void ChannelAmountAndOnChainAmountTransferEachOtherByAtomicExchange::SerializeTo(sys::Bytes& out) const {
    const sys::Bytes unsigned_form = SerializeNoSign();
    out.insert(out.end(), unsigned_form.begin(), unsigned_form.end());
    SerializeFieldList(MustSigns, out);
}

sys::Bytes ChannelAmountAndOnChainAmountTransferEachOtherByAtomicExchange::Serialize() const {
    sys::Bytes out;
    out.reserve(Size());
    SerializeTo(out);
    return out;
}

sys::Result<uint32_t> ChannelAmountAndOnChainAmountTransferEachOtherByAtomicExchange::Parse(sys::ByteView buf,
                                                                                            uint32_t seek) {
    TEVRIN_ASSIGN_OR_RETURN(seek, ChannelTranferProveBodyHashChecker.Parse(buf, seek));
    TEVRIN_ASSIGN_OR_RETURN(seek, OnChainTranferToAddress.Parse(buf, seek));
    TEVRIN_ASSIGN_OR_RETURN(seek, OnChainTranferAmount.Parse(buf, seek));
    TEVRIN_ASSIGN_OR_RETURN(seek, AddressCount.Parse(buf, seek));
    TEVRIN_ASSIGN_OR_RETURN(
        seek, ParseFieldList(buf, seek, AddressCount.value, OnchainTransferFromAndMustSignAddresses));
    return ParseFieldList(buf, seek, AddressCount.value, MustSigns);
}

uint32_t ChannelAmountAndOnChainAmountTransferEachOtherByAtomicExchange::Size() const {
    return static_cast<uint32_t>(fields::Bytes16::kSize + fields::Bytes21::kSize +
                                 OnChainTranferAmount.Size() + fields::VarUint1::kSize +
                                 fields::Bytes21::kSize * OnchainTransferFromAndMustSignAddresses.size() +
                                 fields::Sign::kSize * MustSigns.size());
}

fields::Bytes32 ChannelAmountAndOnChainAmountTransferEachOtherByAtomicExchange::SignStuffHash() const {
    return Sha3Of(SerializeNoSign());
}

sys::Error ChannelAmountAndOnChainAmountTransferEachOtherByAtomicExchange::CheckMustAddressAndSigns() const {
    const fields::Bytes32 hash = SignStuffHash();
    const size_t addresses = OnchainTransferFromAndMustSignAddresses.size();
    if (addresses < kExchangeMinSigners || addresses > kExchangeMaxSigners ||
        addresses != AddressCount.value || addresses != MustSigns.size()) {
        return sys::Error::Format("Address or Sign length error, need 2~3 but got %d, %d, %d.", addresses,
                                  static_cast<unsigned>(AddressCount.value), MustSigns.size());
    }
    for (size_t i = 0; i < addresses; ++i) {
        const fields::Bytes21& address = OnchainTransferFromAndMustSignAddresses[i];
        const fields::Sign& sign = MustSigns[i];
        const fields::Bytes21 made = sign.GetAddress();
        if (made != address) {
            return sys::Error::Format("Address not match, need %s nut got %s.", address.ToReadable(),
                                      made.ToReadable());
        }
        if (account::CheckSignByHash32(hash.View(), sign.PublicKey.View(), sign.Signature.View())) {
            return sys::Error::Format("Left account %s verify signature fail.", address.ToReadable());
        }
    }
    return sys::Error();
}

}  // namespace tevrin::core::channel
