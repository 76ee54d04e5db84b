#include "core/stores/diamond_smelt.hpp"

#include "core/stores/record_io.hpp"

namespace tevrin::core::stores {

sys::Error DiamondSmelt::SerializeTo(sys::Bytes& out) const {
    Diamond.SerializeTo(out);
    Number.SerializeTo(out);
    ContainBlockHeight.SerializeTo(out);
    ContainBlockHash.SerializeTo(out);
    PrevContainBlockHash.SerializeTo(out);
    MinerAddress.SerializeTo(out);
    ApproxFeeOffer.SerializeTo(out);
    Nonce.SerializeTo(out);
    CustomMessage.SerializeTo(out);
    AverageBidBurnPrice.SerializeTo(out);
    VisualGene.SerializeTo(out);
    return {};
}

sys::Result<sys::Bytes> DiamondSmelt::Serialize() const { return SerializeRecord(*this); }

sys::Result<uint32_t> DiamondSmelt::Parse(sys::ByteView buf, uint32_t seek) {
    TEVRIN_ASSIGN_OR_RETURN(seek, Diamond.Parse(buf, seek));
    TEVRIN_ASSIGN_OR_RETURN(seek, Number.Parse(buf, seek));
    TEVRIN_ASSIGN_OR_RETURN(seek, ContainBlockHeight.Parse(buf, seek));
    TEVRIN_ASSIGN_OR_RETURN(seek, ContainBlockHash.Parse(buf, seek));
    TEVRIN_ASSIGN_OR_RETURN(seek, PrevContainBlockHash.Parse(buf, seek));
    TEVRIN_ASSIGN_OR_RETURN(seek, MinerAddress.Parse(buf, seek));
    TEVRIN_ASSIGN_OR_RETURN(seek, ApproxFeeOffer.Parse(buf, seek));
    TEVRIN_ASSIGN_OR_RETURN(seek, Nonce.Parse(buf, seek));
    TEVRIN_ASSIGN_OR_RETURN(seek, CustomMessage.Parse(buf, seek));
    TEVRIN_ASSIGN_OR_RETURN(seek, AverageBidBurnPrice.Parse(buf, seek));
    TEVRIN_ASSIGN_OR_RETURN(seek, VisualGene.Parse(buf, seek));
    return seek;
}

uint32_t DiamondSmelt::Size() const {
    return Diamond.Size() + Number.Size() + ContainBlockHeight.Size() + ContainBlockHash.Size() +
           PrevContainBlockHash.Size() + MinerAddress.Size() + ApproxFeeOffer.Size() + Nonce.Size() +
           CustomMessage.Size() + AverageBidBurnPrice.Size() + VisualGene.Size();
}

sys::Error DiamondSmelt::ParseApproxFeeOffer(const fields::Amount& fee) {
    TEVRIN_ASSIGN_OR_RETURN(auto compressed, fee.CompressForMainNumLen(kApproxFeeOfferDigits, true));
    ApproxFeeOffer = std::move(compressed.first);
    return {};
}

}  // namespace tevrin::core::stores
