// The signature check of a whole block's transactions spread over several threads. The checks do not
// depend on the ledger state, so the engine runs them before the serial apply. Called by the block
// chain engine under its insert lock; the transactions are only read.
#pragma once

#include <vector>

#include "core/interfaces/transaction.hpp"
#include "core/sys/error.hpp"
#include "core/sys/parallel_for.hpp"

namespace tevrin::core::blocks {

// What checking each transaction's VerifyAllNeedSigns in block order gives: the error of the earliest
// transaction whose check fails, false when the earliest failing one fails without an error, else true.
// Transactions after a known failure may be left unchecked.
[[nodiscard]] sys::Result<bool> VerifyNeedSignsInParallel(
    sys::ParallelFor& threads, const std::vector<interfaces::TransactionPtr>& transactions);

}  // namespace tevrin::core::blocks
