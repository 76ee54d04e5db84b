/*
 * Cuts the form into nested byte ranges and checks its signers over the hash of the unsigned one.
 * The signer count is tested first, then the list lengths, then each signature in address order.
 */
#include "core/channel/transfer_form.hpp"

#include "core/channel/digest.hpp"
#include "core/channel/signers.hpp"

namespace tevrin::core::channel {

sys::Bytes OffChainFormPaymentChannelTransfer::SerializeForPrefixSignStuff() const {
    return FieldsBytes(PrefixSignFields(*this));
}

sys::Bytes OffChainFormPaymentChannelTransfer::SerializeNoSign() const {
    return FieldsBytes(UnsignedFields(*this));
}

fields::Bytes32 OffChainFormPaymentChannelTransfer::SignStuffHash() const {
    return Sha3Of(SerializeNoSign());
}

sys::Error OffChainFormPaymentChannelTransfer::CheckMustAddressAndSigns() const {
    const fields::Bytes32 hash = SignStuffHash();
    const uint32_t count = MustSignCount.value;
    if (count < kFormMinSigners || count > kFormMaxSigners) return sys::Error("MustSignCount error.");
    // A form built in memory may hold lists that differ from its count. CheckSignersInOrder needs
    // an entry in MustSigns for each address.
    if (MustSignAddresses.size() != count || MustSigns.size() != count) {
        return sys::Error("Addresses or Signs length error.");
    }
    return CheckSignersInOrder(MustSignAddresses, MustSigns, hash, "account %s verify signature fail.");
}

}  // namespace tevrin::core::channel
