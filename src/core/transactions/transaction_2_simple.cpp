/*
 * Makes, signs and checks type 2 transactions, where the signer's role decides which of two hashes
 * is signed. RequestSignAddresses yields the signers without repeats; FillNeedSigns takes that
 * list without the main address, which signs first and over the hash with fee. CheckSign makes the
 * same choice when verifying, so the two must change together or signatures made here no longer
 * verify. Each verify method builds the signature index once and shares it over all its CheckSign
 * calls.
 */
#include "core/transactions/transaction_2_simple.hpp"

#include <algorithm>
#include <chrono>

#include "core/account/signature.hpp"
#include "core/interfaces/chain_state.hpp"

namespace tevrin::core::transactions {

using fields::Bytes21;

fields::Amount Transaction_2_Simple::GetFeeOfMinerRealReceived() const {
    const bool burns = std::any_of(Actions.begin(), Actions.end(), [](const interfaces::ActionPtr& a) {
        return a->IsBurning90PersentTxFees();
    });
    fields::Amount share = Fee;
    // The fee is a number times ten to the power of Unit, so one step down divides it by ten: Unit
    // 248 becomes 247. At Unit 0 there is no lower step and the whole fee is kept.
    if (burns && share.Unit > 0) share.Unit -= 1;
    return share;
}

sys::Result<std::vector<Bytes21>> Transaction_2_Simple::RequestSignAddresses(std::span<const Bytes21> extra,
                                                                             bool exclude_main) const {
    std::vector<Bytes21> result;
    if (!exclude_main) result.push_back(MainAddress);
    auto add = [&](const Bytes21& address) {
        // The main address is dropped even when the caller excluded it, so it cannot come back
        // through extra or an action. With main address M, extra A and M, and an action naming A
        // and B, the result is M, A, B, or A, B with exclude_main.
        if (address == MainAddress || std::find(result.begin(), result.end(), address) != result.end())
            return;
        result.push_back(address);
    };
    for (const Bytes21& address : extra) add(address);
    for (const interfaces::ActionPtr& action : Actions)
        for (const Bytes21& address : action->RequestSignAddresses()) add(address);
    return result;
}

sys::Error Transaction_2_Simple::FillNeedSigns(const interfaces::KeyMap& keys,
                                               std::span<const Bytes21> extra) {
    const fields::Bytes32 with_fee = HashWithFee();
    const fields::Bytes32 no_fee = Hash();
    // The extra addresses count only for signing: VerifyAllNeedSigns passes none, so their
    // signatures are checked only when VerifyTargetSigns is asked about them.
    TEVRIN_ASSIGN_OR_RETURN(const std::vector<Bytes21> signers, RequestSignAddresses(extra, true));
    TEVRIN_TRY(SignFor(keys, MainAddress, with_fee, true));
    for (const Bytes21& address : signers) TEVRIN_TRY(SignFor(keys, address, no_fee, true));
    return {};
}

sys::Error Transaction_2_Simple::CheckSign(const SignIndex& index, const Bytes21& address) const {
    const auto found = index.find(address);
    if (found == index.end())
        return sys::Error::Format("address %s signature not find!", address.ToReadable());
    // Chosen for each address, because VerifyTargetSigns may be given the main address among
    // others.
    const fields::Bytes32 hash = address == MainAddress ? HashWithFee() : Hash();
    return account::CheckSignByHash32(hash.bytes, found->second->PublicKey.bytes,
                                      found->second->Signature.bytes);
}

sys::Result<bool> Transaction_2_Simple::VerifyAllNeedSigns() const {
    const SignIndex index = IndexSigns();
    // Stands outside the loop so that a transaction whose actions name no signer still needs the
    // main address's signature.
    TEVRIN_TRY(CheckSign(index, MainAddress));
    TEVRIN_ASSIGN_OR_RETURN(const std::vector<Bytes21> signers, RequestSignAddresses({}, true));
    for (const Bytes21& address : signers) TEVRIN_TRY(CheckSign(index, address));
    return true;
}

sys::Result<bool> Transaction_2_Simple::VerifyTargetSigns(std::span<const Bytes21> addresses) const {
    const SignIndex index = IndexSigns();
    for (const Bytes21& address : addresses) TEVRIN_TRY(CheckSign(index, address));
    return true;
}

sys::Error Transaction_2_Simple::CheckBeforeApply(interfaces::ChainStateOperation& state) const {
    // Height 200000 is still exempt. From 200001 on, a fee of 6 bytes passes and one of 7 is
    // refused.
    if (state.GetPendingBlockHeight() > kFeeSizeLimitHeight && Fee.Size() > kFeeSizeLimit)
        return sys::Error("BlockHeight more than 20w trs.Fee.Size() must less than 6 bytes.");
    return {};
}

sys::Result<std::shared_ptr<Transaction_2_Simple>> NewEmptyTransaction_2_Simple(sys::ByteView main_address,
                                                                                uint64_t now) {
    // Tested before the conversion below, so that the address is only ever built from a view of
    // its exact length.
    if (main_address.size() != Bytes21::kSize) return sys::Error("Master Address is InValid ");
    auto trs = std::make_shared<Transaction_2_Simple>();
    trs->Timestamp = now;
    trs->MainAddress = Bytes21(main_address);
    return trs;
}

sys::Result<std::shared_ptr<Transaction_2_Simple>> NewEmptyTransaction_2_Simple(sys::ByteView main_address) {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    return NewEmptyTransaction_2_Simple(
        main_address, static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(now).count()));
}

}  // namespace tevrin::core::transactions
