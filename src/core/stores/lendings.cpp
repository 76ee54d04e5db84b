#include "core/stores/lendings.hpp"

#include "core/stores/record_io.hpp"

namespace tevrin::core::stores {

namespace {

// The redeemer is written out only when someone other than the borrower redeemed.
fields::OptionalAddress RedeemerIfPublic(const fields::Bytes21& borrower, const fields::Bytes21& redeemer) {
    return redeemer == borrower ? fields::OptionalAddress::Empty() : fields::OptionalAddress::Of(redeemer);
}

}  // namespace

// ---- DiamondSystemLending

sys::Error DiamondSystemLending::SerializeTo(sys::Bytes& out) const {
    const size_t start = out.size();
    IsRansomed.SerializeTo(out);
    CreateBlockHeight.SerializeTo(out);
    MainAddress.SerializeTo(out);
    if (sys::Error err = MortgageDiamondList.SerializeTo(out); err) {
        out.resize(start);
        return err;
    }
    LoanTotalAmountMei.SerializeTo(out);
    BorrowPeriod.SerializeTo(out);
    if (IsRansomed.value) {
        RansomBlockHeight.SerializeTo(out);
        RansomAmount.SerializeTo(out);
        RansomAddressIfPublicOperation.SerializeTo(out);
    }
    return {};
}

sys::Result<sys::Bytes> DiamondSystemLending::Serialize() const { return SerializeRecord(*this); }

sys::Result<uint32_t> DiamondSystemLending::Parse(sys::ByteView buf, uint32_t seek) {
    TEVRIN_ASSIGN_OR_RETURN(seek, IsRansomed.Parse(buf, seek));
    TEVRIN_ASSIGN_OR_RETURN(seek, CreateBlockHeight.Parse(buf, seek));
    TEVRIN_ASSIGN_OR_RETURN(seek, MainAddress.Parse(buf, seek));
    TEVRIN_ASSIGN_OR_RETURN(seek, MortgageDiamondList.Parse(buf, seek));
    TEVRIN_ASSIGN_OR_RETURN(seek, LoanTotalAmountMei.Parse(buf, seek));
    TEVRIN_ASSIGN_OR_RETURN(seek, BorrowPeriod.Parse(buf, seek));
    if (IsRansomed.value) {
        TEVRIN_ASSIGN_OR_RETURN(seek, RansomBlockHeight.Parse(buf, seek));
        TEVRIN_ASSIGN_OR_RETURN(seek, RansomAmount.Parse(buf, seek));
        TEVRIN_ASSIGN_OR_RETURN(seek, RansomAddressIfPublicOperation.Parse(buf, seek));
    }
    return seek;
}

uint32_t DiamondSystemLending::Size() const {
    uint32_t size = IsRansomed.Size() + CreateBlockHeight.Size() + MainAddress.Size() +
                    MortgageDiamondList.Size() + LoanTotalAmountMei.Size() + BorrowPeriod.Size();
    if (IsRansomed.value) {
        size += RansomBlockHeight.Size() + RansomAmount.Size() + RansomAddressIfPublicOperation.Size();
    }
    return size;
}

sys::Error DiamondSystemLending::SetRansomedStatus(uint64_t height, const fields::Amount& amount,
                                                   const fields::Bytes21& redeemer) {
    IsRansomed = true;
    RansomBlockHeight = height;
    RansomAmount = amount;
    RansomAddressIfPublicOperation = RedeemerIfPublic(MainAddress, redeemer);
    return {};
}

// ---- BitcoinSystemLending

sys::Error BitcoinSystemLending::SerializeTo(sys::Bytes& out) const {
    IsRansomed.SerializeTo(out);
    CreateBlockHeight.SerializeTo(out);
    MainAddress.SerializeTo(out);
    MortgageBitcoinPortion.SerializeTo(out);
    LoanTotalAmount.SerializeTo(out);
    PreBurningInterestAmount.SerializeTo(out);
    RealtimeTotalMortgageRatio.SerializeTo(out);
    if (IsRansomed.value) {
        RansomBlockHeight.SerializeTo(out);
        RansomAmount.SerializeTo(out);
        RansomAddressIfPublicOperation.SerializeTo(out);
    }
    return {};
}

sys::Result<sys::Bytes> BitcoinSystemLending::Serialize() const { return SerializeRecord(*this); }

sys::Result<uint32_t> BitcoinSystemLending::Parse(sys::ByteView buf, uint32_t seek) {
    TEVRIN_ASSIGN_OR_RETURN(seek, IsRansomed.Parse(buf, seek));
    TEVRIN_ASSIGN_OR_RETURN(seek, CreateBlockHeight.Parse(buf, seek));
    TEVRIN_ASSIGN_OR_RETURN(seek, MainAddress.Parse(buf, seek));
    TEVRIN_ASSIGN_OR_RETURN(seek, MortgageBitcoinPortion.Parse(buf, seek));
    TEVRIN_ASSIGN_OR_RETURN(seek, LoanTotalAmount.Parse(buf, seek));
    TEVRIN_ASSIGN_OR_RETURN(seek, PreBurningInterestAmount.Parse(buf, seek));
    TEVRIN_ASSIGN_OR_RETURN(seek, RealtimeTotalMortgageRatio.Parse(buf, seek));
    if (IsRansomed.value) {
        TEVRIN_ASSIGN_OR_RETURN(seek, RansomBlockHeight.Parse(buf, seek));
        TEVRIN_ASSIGN_OR_RETURN(seek, RansomAmount.Parse(buf, seek));
        TEVRIN_ASSIGN_OR_RETURN(seek, RansomAddressIfPublicOperation.Parse(buf, seek));
    }
    return seek;
}

uint32_t BitcoinSystemLending::Size() const {
    uint32_t size = IsRansomed.Size() + CreateBlockHeight.Size() + MainAddress.Size() +
                    MortgageBitcoinPortion.Size() + LoanTotalAmount.Size() + PreBurningInterestAmount.Size() +
                    RealtimeTotalMortgageRatio.Size();
    if (IsRansomed.value) {
        size += RansomBlockHeight.Size() + RansomAmount.Size() + RansomAddressIfPublicOperation.Size();
    }
    return size;
}

sys::Error BitcoinSystemLending::SetRansomedStatus(uint64_t height, const fields::Amount& amount,
                                                   const fields::Bytes21& redeemer) {
    IsRansomed = true;
    RansomBlockHeight = height;
    RansomAmount = amount;
    RansomAddressIfPublicOperation = RedeemerIfPublic(MainAddress, redeemer);
    return {};
}

// ---- UserLending

sys::Error UserLending::SerializeTo(sys::Bytes& out) const {
    const size_t start = out.size();
    IsRansomed.SerializeTo(out);
    IsRedemptionOvertime.SerializeTo(out);
    IsPublicRedeemable.SerializeTo(out);
    CreateBlockHeight.SerializeTo(out);
    ExpireBlockHeight.SerializeTo(out);
    MortgagorAddress.SerializeTo(out);
    LenderAddress.SerializeTo(out);
    MortgageBitcoin.SerializeTo(out);
    if (sys::Error err = MortgageDiamondList.SerializeTo(out); err) {
        out.resize(start);
        return err;
    }
    LoanTotalAmount.SerializeTo(out);
    AgreedRedemptionAmount.SerializeTo(out);
    PreBurningInterestAmount.SerializeTo(out);
    if (IsRansomed.value) {
        RansomBlockHeight.SerializeTo(out);
        RansomAmount.SerializeTo(out);
        RansomAddress.SerializeTo(out);
    }
    return {};
}

sys::Result<sys::Bytes> UserLending::Serialize() const { return SerializeRecord(*this); }

sys::Result<uint32_t> UserLending::Parse(sys::ByteView buf, uint32_t seek) {
    TEVRIN_ASSIGN_OR_RETURN(seek, IsRansomed.Parse(buf, seek));
    TEVRIN_ASSIGN_OR_RETURN(seek, IsRedemptionOvertime.Parse(buf, seek));
    TEVRIN_ASSIGN_OR_RETURN(seek, IsPublicRedeemable.Parse(buf, seek));
    TEVRIN_ASSIGN_OR_RETURN(seek, CreateBlockHeight.Parse(buf, seek));
    TEVRIN_ASSIGN_OR_RETURN(seek, ExpireBlockHeight.Parse(buf, seek));
    TEVRIN_ASSIGN_OR_RETURN(seek, MortgagorAddress.Parse(buf, seek));
    TEVRIN_ASSIGN_OR_RETURN(seek, LenderAddress.Parse(buf, seek));
    TEVRIN_ASSIGN_OR_RETURN(seek, MortgageBitcoin.Parse(buf, seek));
    TEVRIN_ASSIGN_OR_RETURN(seek, MortgageDiamondList.Parse(buf, seek));
    TEVRIN_ASSIGN_OR_RETURN(seek, LoanTotalAmount.Parse(buf, seek));
    TEVRIN_ASSIGN_OR_RETURN(seek, AgreedRedemptionAmount.Parse(buf, seek));
    TEVRIN_ASSIGN_OR_RETURN(seek, PreBurningInterestAmount.Parse(buf, seek));
    if (IsRansomed.value) {
        TEVRIN_ASSIGN_OR_RETURN(seek, RansomBlockHeight.Parse(buf, seek));
        TEVRIN_ASSIGN_OR_RETURN(seek, RansomAmount.Parse(buf, seek));
        TEVRIN_ASSIGN_OR_RETURN(seek, RansomAddress.Parse(buf, seek));
    }
    return seek;
}

uint32_t UserLending::Size() const {
    uint32_t size = IsRansomed.Size() + IsRedemptionOvertime.Size() + IsPublicRedeemable.Size() +
                    CreateBlockHeight.Size() + ExpireBlockHeight.Size() + MortgagorAddress.Size() +
                    LenderAddress.Size() + MortgageBitcoin.Size() + MortgageDiamondList.Size() +
                    LoanTotalAmount.Size() + AgreedRedemptionAmount.Size() + PreBurningInterestAmount.Size();
    if (IsRansomed.value) size += RansomBlockHeight.Size() + RansomAmount.Size() + RansomAddress.Size();
    return size;
}

sys::Error UserLending::SetRansomedStatus(uint64_t height, const fields::Amount& amount,
                                          const fields::Bytes21& redeemer) {
    IsRansomed = true;
    RansomBlockHeight = height;
    RansomAmount = amount;
    RansomAddress = redeemer;
    return {};
}

}  // namespace tevrin::core::stores
