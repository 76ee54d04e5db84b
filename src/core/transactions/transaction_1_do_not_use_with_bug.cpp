/*
 * Supplies the type-specific steps of signing, verifying and applying a type-1 transaction.
 * Signing and both verifications work on the same Hash(), and each verification builds one
 * signature index and looks its addresses up in it. CheckFoundSign judges a signature that was
 * found; its callers decide whether a missing one is an error or a plain false.
 */
#include "core/transactions/transaction_1_do_not_use_with_bug.hpp"

#include "core/account/signature.hpp"
#include "core/interfaces/chain_state.hpp"

namespace tevrin::core::transactions {

using fields::Bytes21;

sys::Result<std::vector<Bytes21>> Transaction_1_DO_NOT_USE_WITH_BUG::RequestSignAddresses(
    std::span<const Bytes21>, bool) const {
    std::vector<Bytes21> result;
    for (const interfaces::ActionPtr& action : Actions) {
        const std::vector<Bytes21> named = action->RequestSignAddresses();
        result.insert(result.end(), named.begin(), named.end());
    }
    return result;
}

sys::Error Transaction_1_DO_NOT_USE_WITH_BUG::FillNeedSigns(const interfaces::KeyMap& keys,
                                                            std::span<const Bytes21>) {
    const fields::Bytes32 hash = Hash();
    TEVRIN_ASSIGN_OR_RETURN(const std::vector<Bytes21> signers, RequestSignAddresses({}, true));
    // With replace false, a repeated signer or a second call appends further signatures, and
    // IndexSigns then uses the last one for an address. A failure returns at once and leaves the
    // signatures appended before it in place.
    TEVRIN_TRY(SignFor(keys, MainAddress, hash, false));
    for (const Bytes21& address : signers) TEVRIN_TRY(SignFor(keys, address, hash, false));
    return {};
}

sys::Error Transaction_1_DO_NOT_USE_WITH_BUG::CheckFoundSign(const fields::Sign& sign,
                                                             const Bytes21& address) const {
    const fields::Bytes32 hash = Hash();
    // A false result is the good case here; a true one is replaced by a text that names the
    // address.
    if (!account::CheckSignByHash32(hash.bytes, sign.PublicKey.bytes, sign.Signature.bytes)) return {};
    return sys::Error::Format("verify address %s signature fail.", address.ToReadable());
}

// The main address is checked even when the actions name no signer: a coin transfer from it names
// none, and it pays the fee.
sys::Result<bool> Transaction_1_DO_NOT_USE_WITH_BUG::VerifyAllNeedSigns() const {
    TEVRIN_ASSIGN_OR_RETURN(const std::vector<Bytes21> signers, RequestSignAddresses({}, true));
    const SignIndex index = IndexSigns();
    auto check = [&](const Bytes21& address) -> sys::Error {
        const auto found = index.find(address);
        if (found == index.end())
            return sys::Error::Format("address %s signature not find!", address.ToReadable());
        return CheckFoundSign(*found->second, address);
    };
    TEVRIN_TRY(check(MainAddress));
    for (const Bytes21& address : signers) TEVRIN_TRY(check(address));
    return true;
}

sys::Result<bool> Transaction_1_DO_NOT_USE_WITH_BUG::VerifyTargetSigns(
    std::span<const Bytes21> addresses) const {
    const SignIndex index = IndexSigns();
    // An empty list gives true. The first address that fails decides the result, so a missing
    // signature gives false even when a later address has a wrong one.
    for (const Bytes21& address : addresses) {
        const auto found = index.find(address);
        if (found == index.end()) return false;
        TEVRIN_TRY(CheckFoundSign(*found->second, address));
    }
    return true;
}

sys::Error Transaction_1_DO_NOT_USE_WITH_BUG::CheckBeforeApply(interfaces::ChainStateOperation& state) const {
    // Height 37000 still passes; 37001 is the first one refused.
    if (state.GetPendingBlockHeight() > kType1LastHeight)
        return sys::Error("Transaction type<1> be discard DO_NOT_USE_WITH_BUG");
    return {};
}

}  // namespace tevrin::core::transactions
