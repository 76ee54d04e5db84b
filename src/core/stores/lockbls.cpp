#include "core/stores/lockbls.hpp"

#include "core/stores/record_io.hpp"

namespace tevrin::core::stores {

sys::Error Lockbls::SerializeTo(sys::Bytes& out) const {
    MasterAddress.SerializeTo(out);
    EffectBlockHeight.SerializeTo(out);
    LinearBlockNumber.SerializeTo(out);
    TotalLockAmount.SerializeTo(out);
    LinearReleaseAmount.SerializeTo(out);
    BalanceAmount.SerializeTo(out);
    return {};
}

sys::Result<sys::Bytes> Lockbls::Serialize() const { return SerializeRecord(*this); }

sys::Result<uint32_t> Lockbls::Parse(sys::ByteView buf, uint32_t seek) {
    TEVRIN_ASSIGN_OR_RETURN(seek, MasterAddress.Parse(buf, seek));
    TEVRIN_ASSIGN_OR_RETURN(seek, EffectBlockHeight.Parse(buf, seek));
    TEVRIN_ASSIGN_OR_RETURN(seek, LinearBlockNumber.Parse(buf, seek));
    TEVRIN_ASSIGN_OR_RETURN(seek, TotalLockAmount.Parse(buf, seek));
    TEVRIN_ASSIGN_OR_RETURN(seek, LinearReleaseAmount.Parse(buf, seek));
    TEVRIN_ASSIGN_OR_RETURN(seek, BalanceAmount.Parse(buf, seek));
    return seek;
}

uint32_t Lockbls::Size() const {
    return MasterAddress.Size() + EffectBlockHeight.Size() + LinearBlockNumber.Size() +
           TotalLockAmount.Size() + LinearReleaseAmount.Size() + BalanceAmount.Size();
}

Lockbls NewEmptyLockbls(const fields::Bytes21& master) {
    Lockbls l;
    l.MasterAddress = master;
    return l;
}

}  // namespace tevrin::core::stores
