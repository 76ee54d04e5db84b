#include "core/channel/reconciliation_bill.hpp"

#include "core/account/signature.hpp"
#include "core/channel/digest.hpp"
#include "core/fields/field_sequence.hpp"

namespace tevrin::core::channel {
namespace {

// Whether `sign` is a signature of `hash` by a key that makes `address`.
bool SignedBy(const fields::Sign& sign, const fields::Bytes21& address, const fields::Bytes32& hash) {
    if (sign.GetAddress() != address) return false;
    return !account::CheckSignByHash32(hash.View(), sign.PublicKey.View(), sign.Signature.View()).failed();
}

}  // namespace

void OnChainArbitrationBasisReconciliation::SerializeTo(sys::Bytes& out) const {
    // No field of a bill can fail to write.
    (void)fields::FieldsSerializeTo(Fields(*this), out);
}

sys::Bytes OnChainArbitrationBasisReconciliation::Serialize() const {
    sys::Bytes out;
    out.reserve(Size());
    SerializeTo(out);
    return out;
}

sys::Result<uint32_t> OnChainArbitrationBasisReconciliation::Parse(sys::ByteView buf, uint32_t seek) {
    return fields::FieldsParse(Fields(*this), buf, seek);
}

uint32_t OnChainArbitrationBasisReconciliation::Size() const { return fields::FieldsSize(Fields(*this)); }

sys::Bytes OnChainArbitrationBasisReconciliation::SerializeForSign() const {
    sys::Bytes out;
    out.reserve(fields::FieldsSize(SignedFields(*this)));
    (void)fields::FieldsSerializeTo(SignedFields(*this), out);
    return out;
}

fields::Bytes32 OnChainArbitrationBasisReconciliation::SignStuffHash() const {
    return Sha3Of(SerializeForSign());
}

sys::Error OnChainArbitrationBasisReconciliation::CheckAddressAndSign(const fields::Bytes21& left,
                                                                      const fields::Bytes21& right) const {
    const fields::Bytes32 hash = SignStuffHash();
    if (!SignedBy(LeftSign, left, hash)) {
        return sys::Error::Format("Left account %s verify signature fail.", left.ToReadable());
    }
    if (!SignedBy(RightSign, right, hash)) {
        return sys::Error::Format("Right account %s verify signature fail.", right.ToReadable());
    }
    return sys::Error();
}

}  // namespace tevrin::core::channel
