/*
 * Returns a pointer into the transaction's own action list, so it is usable only while that action
 * lives.
 */
#include "core/transactions/diamond_create_checkout.hpp"

namespace tevrin::core::transactions {

const actions::Action_4_DiamondCreate* CheckoutAction_4_DiamondCreateFromTx(
    const interfaces::Transaction& trs) {
    for (const interfaces::ActionPtr& action : trs.GetActions()) {
        // Comparing the kind first spares other actions the dynamic cast.
        if (action->Kind() != actions::Action_4_DiamondCreate::kKind) continue;
        if (const auto* create = dynamic_cast<const actions::Action_4_DiamondCreate*>(action.get()))
            return create;
    }
    return nullptr;
}

}  // namespace tevrin::core::transactions
