#include "core/actions/btcmove_action.hpp"

namespace tevrin::core::actions {

// Bitcoin move rule.
sys::Error Action_7_SatoshiGenesis::WriteinChainState(interfaces::ChainStateOperation&) {
    BelongTransaction();
    return RuleNotBuiltYet(kKind);
}

}  // namespace tevrin::core::actions
