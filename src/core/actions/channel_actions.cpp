#include "core/actions/channel_actions.hpp"

namespace tevrin::core::actions {

// Channel opening rule.
sys::Error Action_2_OpenPaymentChannel::WriteinChainState(interfaces::ChainStateOperation&) {
    BelongTransaction();
    return RuleNotBuiltYet(kKind);
}

// Close by both signatures, each side its locked coins.
sys::Error Action_3_ClosePaymentChannel::WriteinChainState(interfaces::ChainStateOperation&) {
    BelongTransaction();
    return RuleNotBuiltYet(kKind);
}

// Close with a new split. The carrying transaction is tested before the switch.
sys::Error Action_12_ClosePaymentChannelBySetupAmount::WriteinChainState(interfaces::ChainStateOperation&) {
    BelongTransaction();
    TEVRIN_TRY(CheckDevelopmentSwitch());
    return RuleNotBuiltYet(kKind);
}

// Close with the left share.
sys::Error Action_21_ClosePaymentChannelBySetupOnlyLeftAmount::WriteinChainState(
    interfaces::ChainStateOperation&) {
    BelongTransaction();
    return RuleNotBuiltYet(kKind);
}

// Challenge by the opening split.
sys::Error Action_22_UnilateralClosePaymentChannelByNothing::WriteinChainState(
    interfaces::ChainStateOperation&) {
    BelongTransaction();
    return RuleNotBuiltYet(kKind);
}

// Challenge or answer by a reconciliation bill.
sys::Error
Action_23_UnilateralCloseOrRespondChallengePaymentChannelByRealtimeReconciliation::WriteinChainState(
    interfaces::ChainStateOperation&) {
    BelongTransaction();
    return RuleNotBuiltYet(kKind);
}

// Challenge or answer by a transfer form and its prove body.
sys::Error
Action_24_UnilateralCloseOrRespondChallengePaymentChannelByChannelChainTransferBody::WriteinChainState(
    interfaces::ChainStateOperation&) {
    BelongTransaction();
    return RuleNotBuiltYet(kKind);
}

// Challenge or answer by a recorded atomic exchange. The switch is tested before the carrying transaction.
sys::Error
Action_26_UnilateralCloseOrRespondChallengePaymentChannelByChannelOnchainAtomicExchange::WriteinChainState(
    interfaces::ChainStateOperation&) {
    TEVRIN_TRY(CheckDevelopmentSwitch());
    BelongTransaction();
    return RuleNotBuiltYet(kKind);
}

// Claim of the asserted split after the lock period.
sys::Error Action_27_ClosePaymentChannelByClaimDistribution::WriteinChainState(
    interfaces::ChainStateOperation&) {
    BelongTransaction();
    return RuleNotBuiltYet(kKind);
}

}  // namespace tevrin::core::actions
