#include "core/actions/lending_actions.hpp"

namespace tevrin::core::actions {

// Diamond system lending: pledge and loan. The switch is tested before the carrying transaction.
sys::Error Action_15_DiamondsSystemLendingCreate::WriteinChainState(interfaces::ChainStateOperation&) {
    TEVRIN_TRY(CheckDevelopmentSwitch());
    BelongTransaction();
    return RuleNotBuiltYet(kKind);
}

// Diamond system lending: redemption. The carrying transaction is tested before the switch.
sys::Error Action_16_DiamondsSystemLendingRansom::WriteinChainState(interfaces::ChainStateOperation&) {
    BelongTransaction();
    TEVRIN_TRY(CheckDevelopmentSwitch());
    return RuleNotBuiltYet(kKind);
}

// Bitcoin system lending: pledge and loan.
sys::Error Action_17_BitcoinsSystemLendingCreate::WriteinChainState(interfaces::ChainStateOperation&) {
    TEVRIN_TRY(CheckDevelopmentSwitch());
    BelongTransaction();
    return RuleNotBuiltYet(kKind);
}

// Bitcoin system lending: redemption.
sys::Error Action_18_BitcoinsSystemLendingRansom::WriteinChainState(interfaces::ChainStateOperation&) {
    TEVRIN_TRY(CheckDevelopmentSwitch());
    BelongTransaction();
    return RuleNotBuiltYet(kKind);
}

// User lending: pledge and loan.
sys::Error Action_19_UsersLendingCreate::WriteinChainState(interfaces::ChainStateOperation&) {
    TEVRIN_TRY(CheckDevelopmentSwitch());
    BelongTransaction();
    return RuleNotBuiltYet(kKind);
}

// User lending: redemption.
sys::Error Action_20_UsersLendingRansom::WriteinChainState(interfaces::ChainStateOperation&) {
    TEVRIN_TRY(CheckDevelopmentSwitch());
    BelongTransaction();
    return RuleNotBuiltYet(kKind);
}

}  // namespace tevrin::core::actions
