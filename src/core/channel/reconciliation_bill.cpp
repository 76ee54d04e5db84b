/*
 * Checks a bill by rebuilding the hash of its unsigned fields and testing the left signature, then
 * the right, against it. The signatures stay outside the hashed bytes, so adding one does not
 * change what the other covers.
 */
#include "core/channel/reconciliation_bill.hpp"

#include "core/channel/digest.hpp"
#include "core/channel/signers.hpp"

namespace tevrin::core::channel {

sys::Bytes OnChainArbitrationBasisReconciliation::SerializeForSign() const {
    return FieldsBytes(SignedFields(*this));
}

fields::Bytes32 OnChainArbitrationBasisReconciliation::SignStuffHash() const {
    return Sha3Of(SerializeForSign());
}

sys::Error OnChainArbitrationBasisReconciliation::CheckAddressAndSign(const fields::Bytes21& left,
                                                                      const fields::Bytes21& right) const {
    const fields::Bytes32 hash = SignStuffHash();
    // The bill holds no addresses, so the caller supplies both. A key of another address and a bad
    // signature give the same error.
    if (!SignedBy(LeftSign, left, hash)) {
        return sys::Error::Format("Left account %s verify signature fail.", left.ToReadable());
    }
    if (!SignedBy(RightSign, right, hash)) {
        return sys::Error::Format("Right account %s verify signature fail.", right.ToReadable());
    }
    return sys::Error();
}

}  // namespace tevrin::core::channel
