#include "core/actions/diamond_actions.hpp"

namespace tevrin::core::actions {

sys::Bytes Action_4_DiamondCreate::GetRealCustomMessage() const {
    if (!HasCustomMessage()) return {};
    return CustomMessage.Serialize();
}

uint32_t Action_4_DiamondCreate::BodySize() const {
    return channel::FieldsSize(FixedFields(*this)) + (HasCustomMessage() ? fields::Bytes32::kSize : 0);
}

sys::Error Action_4_DiamondCreate::SerializeBodyTo(sys::Bytes& out) const {
    TEVRIN_TRY(channel::FieldsSerializeTo(FixedFields(*this), out));
    if (HasCustomMessage()) CustomMessage.SerializeTo(out);
    return sys::Error();
}

sys::Result<uint32_t> Action_4_DiamondCreate::ParseBody(sys::ByteView buf, uint32_t seek) {
    TEVRIN_ASSIGN_OR_RETURN(seek, channel::FieldsParse(FixedFields(*this), buf, seek));
    // The message follows only when the number just read asks for it.
    if (HasCustomMessage()) {
        TEVRIN_ASSIGN_OR_RETURN(seek, CustomMessage.Parse(buf, seek));
    }
    return seek;
}

// Diamond creation rule.
sys::Error Action_4_DiamondCreate::WriteinChainState(interfaces::ChainStateOperation&) {
    BelongTransaction();
    return RuleNotBuiltYet(kKind);
}

// One diamond from the main address.
sys::Error Action_5_DiamondTransfer::WriteinChainState(interfaces::ChainStateOperation&) {
    BelongTransaction();
    return RuleNotBuiltYet(kKind);
}

// A list of diamonds from FromAddress.
sys::Error Action_6_OutfeeQuantityDiamondTransfer::WriteinChainState(interfaces::ChainStateOperation&) {
    BelongTransaction();
    return RuleNotBuiltYet(kKind);
}

}  // namespace tevrin::core::actions
