#include "core/actions/exchange_action.hpp"

namespace tevrin::core::actions {

// Atomic exchange rule. The switch is tested before the carrying transaction.
sys::Error Action_25_PaymantChannelAndOnchainAtomicExchange::WriteinChainState(
    interfaces::ChainStateOperation&) {
    TEVRIN_TRY(CheckDevelopmentSwitch());
    BelongTransaction();
    return RuleNotBuiltYet(kKind);
}

}  // namespace tevrin::core::actions
