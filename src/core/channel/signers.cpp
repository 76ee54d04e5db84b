/*
 * Ties a signature to an address in two steps: the address made from its public key must match,
 * then the signature must verify over the hash. One entry point folds both steps into a yes or no;
 * the other walks two lists and tells which step failed.
 */
#include "core/channel/signers.hpp"

#include "core/account/signature.hpp"

namespace tevrin::core::channel {

namespace {

bool Verifies(const fields::Sign& sign, const fields::Bytes32& hash) {
    return !account::CheckSignByHash32(hash.View(), sign.PublicKey.View(), sign.Signature.View()).failed();
}

}  // namespace

bool SignedBy(const fields::Sign& sign, const fields::Bytes21& address, const fields::Bytes32& hash) {
    return sign.GetAddress() == address && Verifies(sign, hash);
}

sys::Error CheckSignersInOrder(std::span<const fields::Bytes21> addresses,
                               std::span<const fields::Sign> signs, const fields::Bytes32& hash,
                               std::string_view verify_fail) {
    // Callers compare the lengths beforehand, since signs is indexed without a check. The first
    // failing pair ends the walk.
    for (size_t i = 0; i < addresses.size(); ++i) {
        const fields::Bytes21& address = addresses[i];
        const fields::Sign& sign = signs[i];
        const fields::Bytes21 made = sign.GetAddress();
        if (made != address) {
            return sys::Error::Format("Address not match, need %s nut got %s.", address.ToReadable(),
                                      made.ToReadable());
        }
        if (!Verifies(sign, hash)) return sys::Error::Format(verify_fail, address.ToReadable());
    }
    return sys::Error();
}

}  // namespace tevrin::core::channel
