// Fee purity: a transaction's fee per 8 bytes of its size, in units of 10^-16 coin. The pool orders
// pending transactions by it and the engine refuses those below its minimum. Pure, any thread.
#pragma once

#include <cstdint>

#include "core/fields/amount.hpp"

namespace tevrin::core::transactions {

inline constexpr int kFeePurityUnit = 232;         // power of ten of one purity step, in base units
inline constexpr uint32_t kFeePuritySizeStep = 8;  // bytes per size unit
inline constexpr uint64_t kFeePurityMax = 18446744073709550000ULL;  // the cap, 2^64 - 1616

// 0 for an empty, zero or negative fee and for a fee whose unit is below kFeePurityUnit; otherwise
// fee / (size / 8, at least 1) in purity steps, rounded down and capped at kFeePurityMax.
uint64_t CalculateFeePurity(const fields::Amount& fee, uint32_t size);

}  // namespace tevrin::core::transactions
