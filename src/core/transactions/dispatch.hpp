// Creation and reading of transactions by their type byte (0 coinbase, 1 withdrawn, 2 ordinary).
// Pure functions, any thread; blocks, the pool, the peers' handlers and the HTTP services call them.
#pragma once

#include <cstdint>
#include <utility>

#include "core/interfaces/transaction.hpp"

namespace tevrin::core::transactions {

// A new empty transaction of `type`, or "Cannot find Transaction type of <type>".
[[nodiscard]] sys::Result<interfaces::TransactionPtr> NewTransactionByType(uint8_t type);

// The transaction whose type byte is at `seek` and the position behind it. Fails with
// "buf length over range" when seek is not inside the buffer, or with the type's or the parse's error.
[[nodiscard]] sys::Result<std::pair<interfaces::TransactionPtr, uint32_t>> ParseTransaction(sys::ByteView buf,
                                                                                            uint32_t seek);

}  // namespace tevrin::core::transactions
