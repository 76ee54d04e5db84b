// Consensus limits of a block's transactions and of a transaction's fee, read by the engine's insert
// checks and its block creation. Plain constants, any thread.
#pragma once

#include <cstdint>

namespace tevrin::mint::blockchain {

// Summed sizes of a block's transactions after the coinbase.
inline constexpr uint32_t SingleBlockMaxSize = 1000000;  // bytes
// Transactions a created block takes besides the coinbase.
inline constexpr uint32_t kCreateBlockMaxTransactions = 2000;
// The lowest fee purity a transaction needs to be validated (10^-16 coin per 8 bytes).
inline constexpr uint64_t MinimalFeePurity = 5000000000;

}  // namespace tevrin::mint::blockchain
