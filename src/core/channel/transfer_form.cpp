#include "core/channel/transfer_form.hpp"

#include "core/account/signature.hpp"
#include "core/channel/digest.hpp"
#include "core/channel/field_list.hpp"

namespace tevrin::core::channel {
namespace {

constexpr uint32_t kFixedSize =
    fields::VarUint5::kSize + fields::Bytes16::kSize + 2 * fields::VarUint1::kSize;

}  // namespace

sys::Bytes OffChainFormPaymentChannelTransfer::SerializeForPrefixSignStuff() const {
    sys::Bytes out;
    out.reserve(kFixedSize + fields::Bytes21::kSize * MustSignAddresses.size());
    Timestamp.SerializeTo(out);
    OrderNoteHashHalfChecker.SerializeTo(out);
    MustSignCount.SerializeTo(out);
    SerializeFieldList(MustSignAddresses, out);
    ChannelCount.SerializeTo(out);
    return out;
}

sys::Bytes OffChainFormPaymentChannelTransfer::SerializeNoSign() const {
    sys::Bytes out = SerializeForPrefixSignStuff();
    SerializeFieldList(ChannelTransferProveHashHalfCheckers, out);
    return out;
}

void OffChainFormPaymentChannelTransfer::SerializeTo(sys::Bytes& out) const {
    const sys::Bytes unsigned_form = SerializeNoSign();
    out.insert(out.end(), unsigned_form.begin(), unsigned_form.end());
    SerializeFieldList(MustSigns, out);
}

sys::Bytes OffChainFormPaymentChannelTransfer::Serialize() const {
    sys::Bytes out;
    out.reserve(Size());
    SerializeTo(out);
    return out;
}

sys::Result<uint32_t> OffChainFormPaymentChannelTransfer::Parse(sys::ByteView buf, uint32_t seek) {
    TEVRIN_ASSIGN_OR_RETURN(seek, Timestamp.Parse(buf, seek));
    TEVRIN_ASSIGN_OR_RETURN(seek, OrderNoteHashHalfChecker.Parse(buf, seek));
    TEVRIN_ASSIGN_OR_RETURN(seek, MustSignCount.Parse(buf, seek));
    TEVRIN_ASSIGN_OR_RETURN(seek, ParseFieldList(buf, seek, MustSignCount.value, MustSignAddresses));
    TEVRIN_ASSIGN_OR_RETURN(seek, ChannelCount.Parse(buf, seek));
    TEVRIN_ASSIGN_OR_RETURN(
        seek, ParseFieldList(buf, seek, ChannelCount.value, ChannelTransferProveHashHalfCheckers));
    return ParseFieldList(buf, seek, MustSignCount.value, MustSigns);
}

uint32_t OffChainFormPaymentChannelTransfer::Size() const {
    return static_cast<uint32_t>(kFixedSize + fields::Bytes21::kSize * MustSignAddresses.size() +
                                 fields::Bytes16::kSize * ChannelTransferProveHashHalfCheckers.size() +
                                 fields::Sign::kSize * MustSigns.size());
}

fields::Bytes32 OffChainFormPaymentChannelTransfer::SignStuffHash() const {
    return Sha3Of(SerializeNoSign());
}

sys::Error OffChainFormPaymentChannelTransfer::CheckMustAddressAndSigns() const {
    const fields::Bytes32 hash = SignStuffHash();
    const uint32_t count = MustSignCount.value;
    if (count < kFormMinSigners || count > kFormMaxSigners) return sys::Error("MustSignCount error.");
    if (MustSignAddresses.size() != count || MustSigns.size() != count) {
        return sys::Error("Addresses or Signs length error.");
    }
    for (uint32_t i = 0; i < count; ++i) {
        const fields::Bytes21& address = MustSignAddresses[i];
        const fields::Sign& sign = MustSigns[i];
        const fields::Bytes21 made = sign.GetAddress();
        if (made != address) {
            return sys::Error::Format("Address not match, need %s nut got %s.", address.ToReadable(),
                                      made.ToReadable());
        }
        if (account::CheckSignByHash32(hash.View(), sign.PublicKey.View(), sign.Signature.View())) {
            return sys::Error::Format("account %s verify signature fail.", address.ToReadable());
        }
    }
    return sys::Error();
}

}  // namespace tevrin::core::channel
