#include "core/stores/channel.hpp"

#include "core/stores/record_io.hpp"

namespace tevrin::core::stores {

sys::Error Channel::SerializeTo(sys::Bytes& out) const {
    BelongHeight.SerializeTo(out);
    ArbitrationLockBlock.SerializeTo(out);
    LeftAddress.SerializeTo(out);
    LeftAmount.SerializeTo(out);
    LeftSatoshi.SerializeTo(out);
    RightAddress.SerializeTo(out);
    RightAmount.SerializeTo(out);
    RightSatoshi.SerializeTo(out);
    ReuseVersion.SerializeTo(out);
    Status.SerializeTo(out);
    IsHaveChallengeLog.SerializeTo(out);
    if (IsHaveChallengeLog.value) {
        ChallengeLaunchHeight.SerializeTo(out);
        AssertBillAutoNumber.SerializeTo(out);
        AssertAddressIsLeftOrRight.SerializeTo(out);
        AssertAmount.SerializeTo(out);
        AssertSatoshi.SerializeTo(out);
    }
    if (IsClosed()) {
        LeftFinalDistributionAmount.SerializeTo(out);
        LeftFinalDistributionSatoshi.SerializeTo(out);
    }
    return {};
}

sys::Result<sys::Bytes> Channel::Serialize() const { return SerializeRecord(*this); }

sys::Result<uint32_t> Channel::Parse(sys::ByteView buf, uint32_t seek) {
    InterestAttribution = 0;
    TEVRIN_ASSIGN_OR_RETURN(seek, BelongHeight.Parse(buf, seek));
    TEVRIN_ASSIGN_OR_RETURN(seek, ArbitrationLockBlock.Parse(buf, seek));
    TEVRIN_ASSIGN_OR_RETURN(seek, LeftAddress.Parse(buf, seek));
    TEVRIN_ASSIGN_OR_RETURN(seek, LeftAmount.Parse(buf, seek));
    TEVRIN_ASSIGN_OR_RETURN(seek, LeftSatoshi.Parse(buf, seek));
    TEVRIN_ASSIGN_OR_RETURN(seek, RightAddress.Parse(buf, seek));
    TEVRIN_ASSIGN_OR_RETURN(seek, RightAmount.Parse(buf, seek));
    TEVRIN_ASSIGN_OR_RETURN(seek, RightSatoshi.Parse(buf, seek));
    TEVRIN_ASSIGN_OR_RETURN(seek, ReuseVersion.Parse(buf, seek));
    TEVRIN_ASSIGN_OR_RETURN(seek, Status.Parse(buf, seek));
    TEVRIN_ASSIGN_OR_RETURN(seek, IsHaveChallengeLog.Parse(buf, seek));
    if (IsHaveChallengeLog.value) {
        TEVRIN_ASSIGN_OR_RETURN(seek, ChallengeLaunchHeight.Parse(buf, seek));
        TEVRIN_ASSIGN_OR_RETURN(seek, AssertBillAutoNumber.Parse(buf, seek));
        TEVRIN_ASSIGN_OR_RETURN(seek, AssertAddressIsLeftOrRight.Parse(buf, seek));
        TEVRIN_ASSIGN_OR_RETURN(seek, AssertAmount.Parse(buf, seek));
        TEVRIN_ASSIGN_OR_RETURN(seek, AssertSatoshi.Parse(buf, seek));
    }
    if (IsClosed()) {
        TEVRIN_ASSIGN_OR_RETURN(seek, LeftFinalDistributionAmount.Parse(buf, seek));
        TEVRIN_ASSIGN_OR_RETURN(seek, LeftFinalDistributionSatoshi.Parse(buf, seek));
    }
    return seek;
}

uint32_t Channel::Size() const {
    uint32_t size = BelongHeight.Size() + ArbitrationLockBlock.Size() + LeftAddress.Size() +
                    LeftAmount.Size() + LeftSatoshi.Size() + RightAddress.Size() + RightAmount.Size() +
                    RightSatoshi.Size() + ReuseVersion.Size() + Status.Size() + IsHaveChallengeLog.Size();
    if (IsHaveChallengeLog.value) {
        size += ChallengeLaunchHeight.Size() + AssertBillAutoNumber.Size() +
                AssertAddressIsLeftOrRight.Size() + AssertAmount.Size() + AssertSatoshi.Size();
    }
    if (IsClosed()) size += LeftFinalDistributionAmount.Size() + LeftFinalDistributionSatoshi.Size();
    return size;
}

void Channel::SetChallenging(uint64_t height, bool assertIsLeft, const fields::Amount& amount,
                             uint64_t satoshi, uint64_t billNumber) {
    Status = ChannelStatusChallenging;
    IsHaveChallengeLog = true;
    ChallengeLaunchHeight = height;
    AssertAddressIsLeftOrRight = assertIsLeft;
    AssertAmount = amount;
    AssertSatoshi = satoshi != 0 ? fields::SatoshiVariation::Of(satoshi) : fields::SatoshiVariation::Empty();
    AssertBillAutoNumber = billNumber;
}

Channel CreateEmptyChannel() {
    Channel c;
    c.ReuseVersion = 1;
    c.Status = ChannelStatusOpening;
    return c;
}

}  // namespace tevrin::core::stores
