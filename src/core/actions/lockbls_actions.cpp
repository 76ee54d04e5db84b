#include "core/actions/lockbls_actions.hpp"

namespace tevrin::core::actions {

// Lock-up creation rule.
sys::Error Action_9_LockblsCreate::WriteinChainState(interfaces::ChainStateOperation&) {
    BelongTransaction();
    return RuleNotBuiltYet(kKind);
}

// Lock-up release rule.
sys::Error Action_10_LockblsRelease::WriteinChainState(interfaces::ChainStateOperation&) {
    BelongTransaction();
    return RuleNotBuiltYet(kKind);
}

}  // namespace tevrin::core::actions
