/*
 * Six transfer kinds come down to two helpers, one for coins and one for satoshi, which check the
 * amount and hand over to the shared balance operations. Each method only decides who pays and who
 * receives, taking each side from a field of the action or from the carrying transaction's main
 * address. No signature is checked here; the header names FromAddress as a required signer.
 */
#include "core/actions/transfer_actions.hpp"

#include "core/actions/balance_operations.hpp"

namespace tevrin::core::actions {
namespace {

// The coin kinds: a positive amount, then the transfer.
sys::Error MoveCoins(interfaces::ChainStateOperation& state, const fields::Bytes21& from,
                     const fields::Bytes21& to, const fields::Amount& amount) {
    if (!amount.IsPositive()) return sys::Error("Amount is not positive.");
    return DoSimpleTransferFromChainState(state, from, to, amount);
}

// The satoshi kinds: a non-zero amount, then the transfer.
sys::Error MoveSatoshi(interfaces::ChainStateOperation& state, const fields::Bytes21& from,
                       const fields::Bytes21& to, uint64_t satoshi) {
    // The value is unsigned, so zero is the only one to refuse here.
    if (satoshi == 0) return sys::Error::Format("Amount <%d> error.", satoshi);
    return DoSimpleSatoshiTransferFromChainState(state, from, to, satoshi);
}

}  // namespace

sys::Error Action_1_SimpleToTransfer::WriteinChainState(interfaces::ChainStateOperation& state) {
    const interfaces::Transaction& trs = BelongTransaction();
    return MoveCoins(state, trs.GetAddress(), ToAddress, Amount);
}

sys::Error Action_13_FromTransfer::WriteinChainState(interfaces::ChainStateOperation& state) {
    // The switch comes before anything touches the state, so a refusal leaves no trace of the
    // transfer.
    TEVRIN_TRY(CheckDevelopmentSwitch());
    const interfaces::Transaction& trs = BelongTransaction();
    // The direction is reversed from kind 1: the named address pays and the main address receives.
    return MoveCoins(state, FromAddress, trs.GetAddress(), Amount);
}

sys::Error Action_14_FromToTransfer::WriteinChainState(interfaces::ChainStateOperation& state) {
    TEVRIN_TRY(CheckDevelopmentSwitch());
    BelongTransaction();
    return MoveCoins(state, FromAddress, ToAddress, Amount);
}

sys::Error Action_8_SimpleSatoshiTransfer::WriteinChainState(interfaces::ChainStateOperation& state) {
    const interfaces::Transaction& trs = BelongTransaction();
    return MoveSatoshi(state, trs.GetAddress(), ToAddress, Amount.value);
}

sys::Error Action_11_FromToSatoshiTransfer::WriteinChainState(interfaces::ChainStateOperation& state) {
    BelongTransaction();
    // Unlike kind 14, its coin counterpart, this kind does not depend on the development switch.
    return MoveSatoshi(state, FromAddress, ToAddress, Amount.value);
}

sys::Error Action_28_FromSatoshiTransfer::WriteinChainState(interfaces::ChainStateOperation& state) {
    const interfaces::Transaction& trs = BelongTransaction();
    return MoveSatoshi(state, FromAddress, trs.GetAddress(), Amount.value);
}

}  // namespace tevrin::core::actions
