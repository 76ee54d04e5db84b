/*
 * Holds every signer of the evidence to one hash, taken over the fields before the signatures. The
 * counts are settled first, because the signer check that follows pairs addresses and signatures
 * by position.
 */
#include "core/channel/exchange_evidence.hpp"

#include "core/channel/digest.hpp"
#include "core/channel/signers.hpp"

namespace tevrin::core::channel {

sys::Bytes ChannelAmountAndOnChainAmountTransferEachOtherByAtomicExchange::SerializeNoSign() const {
    return FieldsBytes(UnsignedFields(*this));
}

fields::Bytes32 ChannelAmountAndOnChainAmountTransferEachOtherByAtomicExchange::SignStuffHash() const {
    return Sha3Of(SerializeNoSign());
}

sys::Error ChannelAmountAndOnChainAmountTransferEachOtherByAtomicExchange::CheckMustAddressAndSigns() const {
    const fields::Bytes32 hash = SignStuffHash();
    const size_t addresses = OnchainTransferFromAndMustSignAddresses.size();
    // Parsing fills both lists from AddressCount, but evidence built in memory can hold lists of
    // other lengths. Equal lengths are required here because CheckSignersInOrder reads MustSigns
    // at each address's index.
    if (addresses < kExchangeMinSigners || addresses > kExchangeMaxSigners ||
        addresses != AddressCount.value || addresses != MustSigns.size()) {
        return sys::Error::Format("Address or Sign length error, need 2~3 but got %d, %d, %d.", addresses,
                                  static_cast<unsigned>(AddressCount.value), MustSigns.size());
    }
    return CheckSignersInOrder(OnchainTransferFromAndMustSignAddresses, MustSigns, hash,
                               "Left account %s verify signature fail.");
}

}  // namespace tevrin::core::channel
