// Finding the diamond-create action of a transaction: the engine's diamond checks, the pool and the
// diamond miner ask for it. Pure, any thread (the transaction is only read).
#pragma once

#include "core/actions/diamond_actions.hpp"
#include "core/interfaces/transaction.hpp"

namespace tevrin::core::transactions {

// The first kind-4 action of the transaction's list, or null when it has none.
const actions::Action_4_DiamondCreate* CheckoutAction_4_DiamondCreateFromTx(
    const interfaces::Transaction& trs);

}  // namespace tevrin::core::transactions
